/*
 * Turns the pack sizes of an archive header into checked file offsets and reads the folders one
 * after another, keeping a checksum over their data. pack_offsets comes first, since
 * open_folder_at looks its results up by a folder's first pack stream. BlockWalk::next opens
 * folders through that function, wraps each source in a CheckedFolder and finishes it before
 * moving on.
 */
#include "archive/block_walk.h"

#include <array>

#include "archive/crc32.h"
#include "archive/format.h"

namespace sevenz {

std::expected<std::vector<std::uint64_t>, ArchiveError> pack_offsets(const StreamsInfo& si, std::uint64_t file_size) {
    std::vector<std::uint64_t> out;
    if (si.pack_pos > file_size) return std::unexpected(archive_fault("archive is truncated or damaged (pack data beyond its end)"));
    std::uint64_t at = start_header_size + si.pack_pos;
    out.reserve(si.pack_sizes.size());
    for (auto size : si.pack_sizes) {
        // Compares by subtraction so that a huge declared size cannot wrap a sum: with at 40 and a
        // file of 100 bytes, a size of 70 exceeds the 60 left and fails. at is tested first
        // because the header size added above may already put it past the end.
        if (at > file_size || size > file_size - at)
            return std::unexpected(archive_fault("archive is truncated or damaged (pack data beyond its end)"));
        out.push_back(at);
        at += size;
    }
    return out;
}

std::expected<std::unique_ptr<ByteSource>, ArchiveError> open_folder_at(const InputFile& file, const StreamsInfo& si,
                                                                        const std::vector<std::uint64_t>& offsets,
                                                                        std::size_t index, unsigned threads) {
    const Folder& f = si.folders[index];
    const auto pack = static_cast<std::size_t>(f.first_pack_stream);
    // offsets has one entry per pack size, so this bound covers both lookups below; index itself
    // must already be in range.
    if (pack >= offsets.size()) return std::unexpected(archive_fault("damaged archive header (pack streams)"));
    return open_folder(file, f, offsets[pack], si.pack_sizes[pack], threads);
}

ArchiveError crc_error(const Entry& e) { return archive_fault("CRC error in " + e.name + " (damaged archive)"); }

std::expected<std::size_t, ArchiveError> CheckedFolder::read(std::span<std::uint8_t> out) {
    auto n = src_->read(out);
    if (n && want_) crc_ = crc32(out.first(*n), crc_);
    return n;
}

std::expected<std::span<const std::uint8_t>, ArchiveError> CheckedFolder::view(std::size_t max) {
    auto v = src_->view(max);
    if (v && want_) crc_ = crc32(*v, crc_);
    return v;
}

std::expected<std::uint64_t, ArchiveError> CheckedFolder::skip(std::uint64_t n) {
    if (!src_->skips_undecoded()) return ByteSource::skip(n);
    // Clearing want_ also stops read and view from summing, and finish then tests only that the
    // data is used up.
    want_.reset();
    return src_->skip(n);
}

std::expected<void, ArchiveError> CheckedFolder::finish() {
    std::array<std::uint8_t, 1> probe{};
    auto n = read(probe);
    if (!n) return std::unexpected(n.error());
    if (*n != 0) return std::unexpected(archive_fault("damaged archive (block holds more data than its files)"));
    if (want_ && *want_ != crc_) return std::unexpected(archive_fault("CRC error in a compressed block (damaged archive)"));
    return {};
}

std::expected<void, ArchiveError> BlockWalk::next() {
    const auto& folders = streams_.folders;
    // With 2, 0 and 1 substreams, the first two calls stay in block 0; the third finishes it,
    // passes over block 1 and opens block 2.
    while (left_in_block_ == 0) {
        if (source_) {
            if (auto done = finish(); !done) return done;
            ++block_;
        }
        if (block_ >= folders.size()) return std::unexpected(archive_fault("damaged archive header (streams)"));
        if (folders[block_].substreams == 0) {
            ++block_;
            continue;
        }
        if (auto opened = open(block_); !opened) return opened;
    }
    --left_in_block_;
    return {};
}

std::expected<void, ArchiveError> BlockWalk::open(std::size_t index) {
    source_.reset();
    block_ = index;
    auto src = open_folder_at(file_, streams_, offsets_, index, threads_);
    if (!src) return std::unexpected(src.error());
    source_.emplace(std::move(*src), streams_.folders[index].crc);
    left_in_block_ = streams_.folders[index].substreams;
    return {};
}

std::expected<void, ArchiveError> BlockWalk::finish() {
    if (!source_) return {};
    auto done = source_->finish();
    // Dropped on failure too, so a second call finds nothing open and succeeds.
    source_.reset();
    return done;
}

}  // namespace sevenz
