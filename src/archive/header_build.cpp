/*
 * Serializes a 7z archive's metadata from block and entry records. build_header writes the stream
 * layout first and the file list after it, since a reader finds file sizes and CRCs through the
 * streams. build_encoded_header_info describes that header once it is packed as a single LZMA
 * stream, and build_start_header makes the 32 bytes that lead to it. File properties carry their
 * byte count ahead of their data, so each body is collected in a ByteWriter of its own first.
 */
#include "archive/header_build.h"

#include <algorithm>

#include "archive/byte_io.h"
#include "archive/crc32.h"
#include "archive/format.h"
#include "archive/lzma_codec.h"
#include "archive/utf16.h"

namespace sevenz {

namespace {

// The member pointer picks the time to write, so one routine serves all three. If no entry has
// that time, the whole property is left out.
void write_times(ByteWriter& w, std::uint8_t id, std::span<const EntryRecord> entries,
                 std::optional<std::uint64_t> EntryRecord::*field) {
    std::vector<bool> defined;
    std::size_t count = 0;
    for (const auto& e : entries) {
        defined.push_back((e.*field).has_value());
        count += defined.back() ? 1 : 0;
    }
    if (count == 0) return;
    ByteWriter body;
    // A 1 says that every entry has a time and saves the bit list: three entries then take 1 + 1 +
    // 3 * 8 = 26 bytes.
    if (count == entries.size()) {
        body.u8(1);
    } else {
        body.u8(0);
        body.bits(defined);
    }
    body.u8(0);  // not external
    for (const auto& e : entries)
        if (e.*field) body.u64(*(e.*field));
    w.u8(id);
    w.number(body.bytes().size());
    w.append(body.bytes());
}

void write_files_info(ByteWriter& w, std::span<const EntryRecord> entries) {
    w.u8(nid::files_info);
    w.number(entries.size());
    std::vector<bool> empty_stream;
    bool any_empty = false;
    for (const auto& e : entries) {
        empty_stream.push_back(e.size == 0);
        any_empty = any_empty || e.size == 0;
    }
    if (any_empty) {
        ByteWriter bits;
        bits.bits(empty_stream);
        w.u8(nid::empty_stream);
        w.number(bits.bytes().size());
        w.append(bits.bytes());
        // Every empty stream is an empty file: there are no folder entries.
        const auto empties = static_cast<std::size_t>(std::count(empty_stream.begin(), empty_stream.end(), true));
        // This list has one bit per empty stream, not per entry: for sizes 5, 0, 0 the list above
        // covers three entries and this one two.
        ByteWriter files;
        files.bits(std::vector<bool>(empties, true));
        w.u8(nid::empty_file);
        w.number(files.bytes().size());
        w.append(files.bytes());
    }
    ByteWriter names;
    names.u8(0);  // not external
    for (const auto& e : entries) {
        names.append(to_utf16le(e.name));
        // Two zero bytes end each name; the reader has no other way to tell where the next one
        // starts.
        names.u8(0);
        names.u8(0);
    }
    w.u8(nid::name);
    w.number(names.bytes().size());
    w.append(names.bytes());
    write_times(w, nid::ctime, entries, &EntryRecord::ctime);
    write_times(w, nid::atime, entries, &EntryRecord::atime);
    write_times(w, nid::mtime, entries, &EntryRecord::mtime);
    w.u8(nid::end);
}

void write_folder(ByteWriter& w, std::uint64_t method_id, std::span<const std::uint8_t> props) {
    w.number(1);  // one coder
    std::uint8_t id_bytes[8];
    int id_size = 0;
    // Collects the id's bytes from the lowest up, without leading zeros, and the loop below writes
    // them in reverse: 0x030101 is stored as 03 01 01 after the flag byte 0x23. The id_size test
    // gives id 0 its one byte.
    for (std::uint64_t v = method_id; v != 0 || id_size == 0; v >>= 8) id_bytes[id_size++] = static_cast<std::uint8_t>(v);
    w.u8(static_cast<std::uint8_t>(id_size | 0x20));  // simple coder with properties
    for (int i = id_size - 1; i >= 0; --i) w.u8(id_bytes[i]);
    w.number(props.size());
    w.append(props);
}

}  // namespace

// The blocks' stream counts must add up to the number of entries with a nonzero size, in the same
// order, because streams and entries are matched by position alone.
std::vector<std::uint8_t> build_header(std::span<const BlockRecord> blocks, std::span<const EntryRecord> entries) {
    ByteWriter w;
    w.u8(nid::header);
    if (!blocks.empty()) {
        w.u8(nid::main_streams_info);
        w.u8(nid::pack_info);
        w.number(0);
        w.number(blocks.size());
        w.u8(nid::size);
        for (const auto& b : blocks) w.number(b.packed_size);
        w.u8(nid::end);

        w.u8(nid::unpack_info);
        w.u8(nid::folder);
        w.number(blocks.size());
        w.u8(0);  // not external
        const std::uint8_t prop = lzma2_dict_prop;
        for (std::size_t i = 0; i < blocks.size(); ++i) write_folder(w, method::lzma2, std::span(&prop, 1));
        w.u8(nid::coders_unpack_size);
        for (const auto& b : blocks) w.number(b.unpacked_size);
        w.u8(nid::end);

        w.u8(nid::substreams_info);
        w.u8(nid::num_unpack_stream);
        for (const auto& b : blocks) w.number(b.streams);
        w.u8(nid::size);
        std::size_t next = 0;
        std::vector<std::uint32_t> crcs;
        // One pass over the entries serves all blocks. A block's last size is left out, as the
        // reader takes it as the rest: files of 30, 50 and 20 bytes in a block of 100 store 30 and
        // 50.
        for (const auto& b : blocks) {
            for (std::size_t k = 0; k < b.streams; ++k) {
                while (entries[next].size == 0) ++next;
                if (k + 1 < b.streams) w.number(entries[next].size);
                crcs.push_back(entries[next].crc);
                ++next;
            }
        }
        // The folders above carry no CRC, so every stream's own is listed here.
        w.u8(nid::crc);
        w.u8(1);  // all defined
        for (auto c : crcs) w.u32(c);
        w.u8(nid::end);
        w.u8(nid::end);
    }
    // Always present, also with no entries: some readers refuse a header without it.
    write_files_info(w, entries);
    w.u8(nid::end);
    return std::move(w.bytes());
}

// There is no substreams section: the one folder holds one stream, whose size and CRC stand in the
// folder's own data.
std::vector<std::uint8_t> build_encoded_header_info(std::uint64_t pack_pos, std::uint64_t packed_size,
                                                    std::uint64_t unpacked_size, std::uint32_t crc) {
    ByteWriter w;
    w.u8(nid::encoded_header);
    w.u8(nid::pack_info);
    w.number(pack_pos);
    w.number(1);
    w.u8(nid::size);
    w.number(packed_size);
    w.u8(nid::end);
    w.u8(nid::unpack_info);
    w.u8(nid::folder);
    w.number(1);
    w.u8(0);
    const auto props = lzma_properties();
    write_folder(w, method::lzma, props);
    w.u8(nid::coders_unpack_size);
    w.number(unpacked_size);
    w.u8(nid::crc);
    w.u8(1);
    w.u32(crc);
    w.u8(nid::end);
    w.u8(nid::end);
    return std::move(w.bytes());
}

std::array<std::uint8_t, 32> build_start_header(std::uint64_t next_offset, std::uint64_t next_size,
                                                std::uint32_t next_crc) {
    std::array<std::uint8_t, 32> out{};
    std::copy(signature.begin(), signature.end(), out.begin());
    out[6] = version_major;
    out[7] = version_minor;
    ByteWriter tail;
    tail.u64(next_offset);
    tail.u64(next_size);
    tail.u32(next_crc);
    const auto& t = tail.bytes();
    // Offset, size and CRC fill bytes 12 to 31. Their own checksum covers just these 20 bytes and
    // goes in front of them, so it is computed last.
    std::copy(t.begin(), t.end(), out.begin() + 12);
    const std::uint32_t crc = crc32(t);
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    return out;
}

}  // namespace sevenz
