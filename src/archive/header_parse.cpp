/*
 * Turns the bytes of a 7z header into an ArchiveDb, or into an error that says which part is
 * damaged. parse_header walks the sections in their fixed order: read_streams_info builds the
 * folders, sizes and CRCs, and read_files_info then hands those streams out to the entries, so the
 * streams have to be parsed first. All readers advance one shared ByteReader, and each consumes
 * its section's end marker before it returns. Counts are checked against the bytes left before
 * they size a container or a loop, and several reads may pass before r.ok() is tested.
 */
#include "archive/archive_db.h"

#include <algorithm>
#include <set>

#include "archive/byte_io.h"
#include "archive/format.h"
#include "archive/utf16.h"

namespace sevenz {

namespace {

const std::string damaged = "damaged archive header";

// Wraps the reason in the common text, so bad("names") reads "damaged archive header (names)".
std::unexpected<ArchiveError> bad(const std::string& what) { return std::unexpected(archive_fault(damaged + " (" + what + ")")); }

// A count of items that each take at least one byte of what is left.
bool fits(const ByteReader& r, std::uint64_t count) { return r.ok() && count <= r.remaining(); }

// Returns n slots, with nullopt where the list marks a CRC as absent. A nonzero first byte means
// that all are present and no bit list follows.
std::expected<std::vector<std::optional<std::uint32_t>>, ArchiveError> read_digests(ByteReader& r, std::uint64_t n) {
    const std::uint8_t all = r.u8();
    std::vector<bool> defined;
    if (all == 0) {
        defined = r.bits(n);
    } else {
        // Dividing what is left, instead of multiplying n, can't overflow: with 10 bytes left at
        // most 2 CRCs fit. The test has to come before n sizes the vector.
        if (!r.ok() || n > r.remaining() / 4) return bad("CRC list");
        defined.assign(static_cast<std::size_t>(n), true);
    }
    if (!r.ok()) return bad("CRC list");
    const auto count = static_cast<std::uint64_t>(std::count(defined.begin(), defined.end(), true));
    if (count > r.remaining() / 4) return bad("CRC list");
    std::vector<std::optional<std::uint32_t>> out(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < out.size(); ++i)
        if (defined[i]) out[i] = r.u32();
    return out;
}

// Reads the coders, then the pairs that connect an input to the output feeding it, then the inputs
// fed from packed streams. The unpack sizes are only given room here; read_unpack_info fills them
// in.
std::expected<Folder, ArchiveError> read_folder(ByteReader& r) {
    Folder f;
    const std::uint64_t coders = r.number();
    if (!r.ok() || coders == 0 || coders > 64) return bad("coder count");
    std::uint64_t total_in = 0, total_out = 0;
    for (std::uint64_t i = 0; i < coders; ++i) {
        const std::uint8_t flags = r.u8();
        if (flags & 0x80) return bad("alternative coder methods");
        // The low four bits are the id's length. Of the others, 0x10 announces explicit stream
        // counts and 0x20 properties; without 0x10 the coder keeps its default counts.
        const unsigned id_size = flags & 0x0F;
        if (id_size > 8) return bad("coder id");
        Coder c;
        // The highest byte comes first, so 03 01 01 becomes 0x030101. The limit of 8 bytes keeps
        // the id within 64 bits.
        for (unsigned k = 0; k < id_size; ++k) c.method = (c.method << 8) | r.u8();
        if (flags & 0x10) {
            c.in_streams = r.number();
            c.out_streams = r.number();
            if (c.in_streams > 64 || c.out_streams > 64) return bad("coder streams");
        }
        if (flags & 0x20) {
            const std::uint64_t n = r.number();
            if (!fits(r, n)) return bad("coder properties");
            auto p = r.take(n);
            c.props.assign(p.begin(), p.end());
        }
        total_in += c.in_streams;
        total_out += c.out_streams;
        f.coders.push_back(std::move(c));
    }
    // These bounds keep both subtractions below from wrapping: total_out - 1 for the pairs and
    // total_in - (total_out - 1) for the packed streams.
    if (!r.ok() || total_out == 0 || total_in + 1 < total_out) return bad("coder streams");
    for (std::uint64_t i = 0; i + 1 < total_out; ++i) {
        const std::uint64_t in = r.number(), out = r.number();
        if (in >= total_in || out >= total_out) return bad("bind pair");
        f.bind_pairs.emplace_back(in, out);
    }
    // Every input not fed by a pair needs a packed stream: 7 inputs and 4 outputs give 3 pairs and
    // 4 packed streams.
    const std::uint64_t packed = total_in - (total_out - 1);
    if (packed == 0) return bad("packed streams");
    // A single packed stream has no index in the header; it is the input that no pair names. With
    // more than one, the indices are stored.
    if (packed == 1) {
        for (std::uint64_t in = 0; in < total_in; ++in) {
            const bool bound = std::any_of(f.bind_pairs.begin(), f.bind_pairs.end(),
                                           [&](const auto& bp) { return bp.first == in; });
            if (!bound) {
                f.packed_streams.push_back(in);
                break;
            }
        }
        if (f.packed_streams.empty()) return bad("packed streams");
    } else {
        for (std::uint64_t i = 0; i < packed; ++i) {
            const std::uint64_t in = r.number();
            if (in >= total_in) return bad("packed streams");
            f.packed_streams.push_back(in);
        }
    }
    f.unpack_sizes.resize(static_cast<std::size_t>(total_out));
    if (!r.ok()) return bad("folder");
    return f;
}

std::expected<void, ArchiveError> read_pack_info(ByteReader& r, StreamsInfo& si) {
    si.pack_pos = r.number();
    const std::uint64_t n = r.number();
    if (!fits(r, n)) return bad("pack stream count");
    std::uint8_t id = r.u8();
    if (id == nid::size) {
        for (std::uint64_t i = 0; i < n; ++i) si.pack_sizes.push_back(r.number());
        id = r.u8();
    } else {
        return bad("pack sizes missing");
    }
    if (id == nid::crc) {
        // Pack stream CRCs are read only to get past them and are not kept.
        auto d = read_digests(r, n);
        if (!d) return std::unexpected(d.error());
        id = r.u8();
    }
    if (!r.ok() || id != nid::end) return bad("pack info");
    return {};
}

std::expected<void, ArchiveError> read_unpack_info(ByteReader& r, StreamsInfo& si) {
    if (r.u8() != nid::folder) return bad("folder list");
    const std::uint64_t n = r.number();
    if (!fits(r, n)) return bad("folder count");
    if (r.u8() != 0) return bad("external folders");
    si.folders.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
        auto f = read_folder(r);
        if (!f) return std::unexpected(f.error());
        si.folders.push_back(std::move(*f));
    }
    // The sizes follow after all folders, one per coder output, in folder order. That is why the
    // folders must be complete before this loop.
    if (r.u8() != nid::coders_unpack_size) return bad("unpack sizes");
    for (auto& f : si.folders)
        for (auto& s : f.unpack_sizes) s = r.number();
    std::uint8_t id = r.u8();
    if (id == nid::crc) {
        auto d = read_digests(r, n);
        if (!d) return std::unexpected(d.error());
        for (std::size_t i = 0; i < si.folders.size(); ++i) si.folders[i].crc = (*d)[i];
        id = r.u8();
    }
    if (!r.ok() || id != nid::end) return bad("unpack info");
    return {};
}

// Splits each folder's output into the files it holds and appends their sizes and CRCs to two
// lists that run in parallel, in folder order.
std::expected<void, ArchiveError> read_substreams(ByteReader& r, StreamsInfo& si) {
    std::uint8_t id = r.u8();
    std::uint64_t total = 0;
    if (id == nid::num_unpack_stream) {
        for (auto& f : si.folders) {
            f.substreams = r.number();
            // Every stream beyond the first of a folder needs a size of at least one byte.
            if (!r.ok() || f.substreams > r.remaining() + 1) return bad("stream count");
            // Checking the running total in each round keeps it from wrapping and bounds the
            // reserve below.
            total += f.substreams;
            if (total > r.remaining() + si.folders.size()) return bad("stream count");
        }
        id = r.u8();
    } else {
        total = si.folders.size();
    }
    const bool have_sizes = id == nid::size;
    si.substream_sizes.reserve(static_cast<std::size_t>(total));
    for (const auto& f : si.folders) {
        if (f.substreams == 0) continue;
        const std::uint64_t unpack = folder_unpack_size(f);
        std::uint64_t sum = 0;
        if (f.substreams > 1 && !have_sizes) return bad("stream sizes missing");
        for (std::uint64_t k = 0; k + 1 < f.substreams; ++k) {
            const std::uint64_t s = r.number();
            // sum stays at or below unpack, so the subtraction can't wrap, and sizes that add up
            // to more than the folder yields are refused.
            if (s > unpack - sum) return bad("stream sizes");
            sum += s;
            si.substream_sizes.push_back(s);
        }
        // The last size is not stored but is what remains: a folder of 100 bytes with stored sizes
        // 30 and 50 has a third stream of 20.
        si.substream_sizes.push_back(unpack - sum);
    }
    if (have_sizes) id = r.u8();
    // A folder with a single stream and a CRC of its own has no digest in this list, so only the
    // other streams are counted.
    std::uint64_t unknown = 0;
    for (const auto& f : si.folders)
        if (!(f.substreams == 1 && f.crc)) unknown += f.substreams;
    std::vector<std::optional<std::uint32_t>> digests;
    if (id == nid::crc) {
        auto d = read_digests(r, unknown);
        if (!d) return std::unexpected(d.error());
        digests = std::move(*d);
        id = r.u8();
    }
    // Must skip the same folders as the count above, or the digests would shift to the wrong
    // streams. If the list is missing, the streams get no CRC.
    std::size_t next = 0;
    for (const auto& f : si.folders) {
        if (f.substreams == 1 && f.crc) {
            si.substream_crcs.push_back(f.crc);
            continue;
        }
        for (std::uint64_t k = 0; k < f.substreams; ++k)
            si.substream_crcs.push_back(next < digests.size() ? digests[next++] : std::nullopt);
    }
    if (!r.ok() || id != nid::end) return bad("stream info");
    return {};
}

// Each section may be absent, but those present must come in this order, since any other id ends
// up at the end marker test.
std::expected<StreamsInfo, ArchiveError> read_streams_info(ByteReader& r) {
    StreamsInfo si;
    std::uint8_t id = r.u8();
    if (id == nid::pack_info) {
        if (auto ok = read_pack_info(r, si); !ok) return std::unexpected(ok.error());
        id = r.u8();
    }
    if (id == nid::unpack_info) {
        if (auto ok = read_unpack_info(r, si); !ok) return std::unexpected(ok.error());
        id = r.u8();
    }
    if (id == nid::substreams_info) {
        if (auto ok = read_substreams(r, si); !ok) return std::unexpected(ok.error());
        id = r.u8();
    } else {
        // Without a substreams section each folder is one stream, with the folder's size and CRC.
        for (const auto& f : si.folders) {
            si.substream_sizes.push_back(folder_unpack_size(f));
            si.substream_crcs.push_back(f.crc);
        }
    }
    if (!r.ok() || id != nid::end) return bad("streams info");
    // Folders take their pack streams in order.
    std::uint64_t next = 0;
    for (auto& f : si.folders) {
        f.first_pack_stream = next;
        next += f.packed_streams.size();
    }
    // Makes first_pack_stream plus the folder's packed stream count a valid range in pack_sizes
    // for every folder.
    if (next > si.pack_sizes.size()) return bad("pack stream count");
    return si;
}

std::expected<std::vector<bool>, ArchiveError> read_defined(ByteReader& r, std::uint64_t n) {
    const std::uint8_t all = r.u8();
    if (all != 0) return std::vector<bool>(static_cast<std::size_t>(n), true);
    auto v = r.bits(n);
    if (!r.ok()) return bad("defined list");
    return v;
}

// Reads the properties into lists and entries first and assigns the streams after the loop, when
// it is known which entries are empty.
std::expected<void, ArchiveError> read_files_info(ByteReader& r, ArchiveDb& db, std::uint64_t header_size) {
    const std::uint64_t n = r.number();
    const std::uint64_t streams = db.streams.substream_sizes.size();
    // Files without content need a bit each; files with content a stream each.
    if (!r.ok() || n > streams + 8 * header_size) return bad("file count");
    db.entries.resize(static_cast<std::size_t>(n));
    std::vector<bool> empty_stream(static_cast<std::size_t>(n), false), empty_file, anti;
    std::uint64_t empties = 0;
    for (;;) {
        const std::uint8_t type = r.u8();
        if (!r.ok()) return bad("file properties");
        if (type == nid::end) break;
        const std::uint64_t size = r.number();
        if (!fits(r, size)) return bad("file property size");
        // The property gets a reader of its own over just its bytes, so a damaged one can't run
        // into the next and an unknown one is skipped whole.
        ByteReader p(r.take(size));
        switch (type) {
            case nid::empty_stream:
                empty_stream = p.bits(n);
                // The two lists below have one bit per empty stream, so this property has to come
                // before them; until then empties is 0.
                empties = static_cast<std::uint64_t>(std::count(empty_stream.begin(), empty_stream.end(), true));
                break;
            case nid::empty_file: empty_file = p.bits(empties); break;
            case nid::anti: anti = p.bits(empties); break;
            case nid::name: {
                if (p.u8() != 0) return bad("external names");
                for (auto& e : db.entries) {
                    const auto rest = p.remaining();
                    auto all = p.take(rest);
                    // Steps by whole UTF-16 units to the zero pair: 61 00 62 00 00 00 stops at len
                    // 4, and the next name starts at byte 6.
                    std::size_t len = 0;
                    while (len + 1 < all.size() && (all[len] != 0 || all[len + 1] != 0)) len += 2;
                    if (len + 1 >= all.size()) return bad("names");
                    auto name = from_utf16le_strict(all.subspan(0, len));
                    if (!name) return bad("a file name is not well-formed UTF-16");
                    e.name = std::move(*name);
                    p = ByteReader(all.subspan(len + 2));
                }
                // The names fill their field exactly: another terminator left over means a
                // name held a NUL character, which would shift every name after it.
                if (const auto rest = p.remaining(); rest != 0) {
                    const auto tail = p.take(rest);
                    for (std::size_t k = 0; k + 1 < tail.size(); k += 2)
                        if (tail[k] == 0 && tail[k + 1] == 0) return bad("a file name holds a NUL character");
                    return bad("names");
                }
                break;
            }
            case nid::ctime:
            case nid::atime:
            case nid::mtime: {
                auto defined = read_defined(p, n);
                if (!defined) return std::unexpected(defined.error());
                if (p.u8() != 0) return bad("external times");
                for (std::size_t i = 0; i < db.entries.size(); ++i) {
                    if (!(*defined)[i]) continue;
                    const std::uint64_t t = p.u64();
                    auto& e = db.entries[i];
                    (type == nid::ctime ? e.ctime : type == nid::atime ? e.atime : e.mtime) = t;
                }
                break;
            }
            case nid::attributes: {
                auto defined = read_defined(p, n);
                if (!defined) return std::unexpected(defined.error());
                if (p.u8() != 0) return bad("external attributes");
                for (std::size_t i = 0; i < db.entries.size(); ++i)
                    if ((*defined)[i]) db.entries[i].attributes = p.u32();
                break;
            }
            default: break;  // dummy, start positions and the like carry nothing we use
        }
        if (!p.ok()) return bad("file property");
    }
    // Entries with content and entries without are counted apart: stream indexes the stream lists,
    // empty the bit lists for empty entries.
    std::size_t stream = 0, empty = 0;
    for (std::size_t i = 0; i < db.entries.size(); ++i) {
        auto& e = db.entries[i];
        if (!empty_stream[i]) {
            if (stream >= streams) return bad("more files than streams");
            e.has_stream = true;
            e.size = db.streams.substream_sizes[stream];
            e.crc = db.streams.substream_crcs[stream];
            ++stream;
        } else {
            // A missing list or bit counts as not set, so an empty entry is a directory unless it
            // is marked as a file. The directory attribute overrides that mark.
            const bool is_file = empty < empty_file.size() && empty_file[empty];
            e.is_anti = empty < anti.size() && anti[empty];
            e.is_dir = !is_file || (e.attributes && (*e.attributes & attr_directory));
            ++empty;
        }
    }
    // Together with the check in the loop this makes the match exact: each stream belongs to one
    // entry.
    if (stream != streams) return bad("fewer files than streams");
    return {};
}

}  // namespace

// Recognizes a Windows reparse point or a Unix symbolic link. For 0xA1FF8000 the high half is mode
// 0120777, whose type bits are 0120000, a link.
bool Entry::is_link() const {
    if (!attributes) return false;
    const std::uint32_t a = *attributes;
    if (a & attr_reparse_point) return true;
    return (a & attr_unix_extension) && ((a >> 16) & 0170000) == 0120000;
}

std::uint64_t folder_unpack_size(const Folder& folder) {
    auto main = folder_main_output(folder);
    return main ? folder.unpack_sizes[static_cast<std::size_t>(*main)] : 0;
}

// The folder's result is the first output that no pair feeds into another coder. With two outputs
// and the pair (0, 1), output 1 goes to input 0 and output 0 is the result.
std::expected<std::uint64_t, ArchiveError> folder_main_output(const Folder& folder) {
    for (std::uint64_t out = 0; out < folder.unpack_sizes.size(); ++out) {
        const bool bound = std::any_of(folder.bind_pairs.begin(), folder.bind_pairs.end(),
                                       [&](const auto& bp) { return bp.second == out; });
        if (!bound) return out;
    }
    return bad("no output stream");
}

// The bytes must start at the first section id; a leading encoded_header id has to be consumed
// before.
std::expected<StreamsInfo, ArchiveError> parse_streams_info(std::span<const std::uint8_t> bytes, std::uint64_t) {
    ByteReader r(bytes);
    return read_streams_info(r);
}

std::expected<ArchiveDb, ArchiveError> parse_header(std::span<const std::uint8_t> bytes, std::uint64_t file_size) {
    ByteReader r(bytes);
    ArchiveDb db;
    db.file_size = file_size;
    if (r.u8() != nid::header) return bad("no header");
    std::uint8_t id = r.u8();
    if (id == nid::archive_properties) {
        for (;;) {
            const std::uint8_t type = r.u8();
            // Tested before the type, so that running out of bytes is not taken for the end of the
            // list.
            if (!r.ok()) return bad("archive properties");
            if (type == 0) break;
            const std::uint64_t n = r.number();
            if (!fits(r, n)) return bad("archive properties");
            r.take(n);
        }
        id = r.u8();
    }
    if (id == nid::additional_streams_info) {
        // Parsed only to reach the next section; the result is dropped.
        auto extra = read_streams_info(r);
        if (!extra) return std::unexpected(extra.error());
        id = r.u8();
    }
    if (id == nid::main_streams_info) {
        auto si = read_streams_info(r);
        if (!si) return std::unexpected(si.error());
        db.streams = std::move(*si);
        id = r.u8();
    }
    if (id == nid::files_info) {
        if (auto ok = read_files_info(r, db, bytes.size()); !ok) return std::unexpected(ok.error());
        id = r.u8();
    } else if (!db.streams.substream_sizes.empty()) {
        return bad("streams without files");
    }
    if (!r.ok() || id != nid::end) return bad("header end");
    return db;
}

}  // namespace sevenz
