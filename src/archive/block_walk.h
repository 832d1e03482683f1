// The blocks of an archive read in the order their streams come, for the reader and the
// archive check alike: each block's data is summed against its own CRC and must be used up
// exactly before the next block is opened.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "archive/archive_db.h"
#include "archive/folder_source.h"
#include "platform/input_file.h"

namespace sevenz {

// Absolute file offsets of the pack streams, checked to lie inside the file.
std::expected<std::vector<std::uint64_t>, ArchiveError> pack_offsets(const StreamsInfo& si, std::uint64_t file_size);

// Block `index` of si opened for decoding; offsets from pack_offsets.
std::expected<std::unique_ptr<ByteSource>, ArchiveError> open_folder_at(const InputFile& file, const StreamsInfo& si,
                                                                        const std::vector<std::uint64_t>& offsets,
                                                                        std::size_t index, unsigned threads);

// Hands entry e's data from source to take in order, in views of at most max bytes; fails
// when the source does or when it ends before e.size bytes.
template <class Take>
std::expected<void, ArchiveError> take_entry_data(ByteSource& source, const Entry& e, std::size_t max, Take&& take) {
    std::uint64_t left = e.size;
    while (left > 0) {
        auto v = source.view(static_cast<std::size_t>(std::min<std::uint64_t>(left, max)));
        if (!v) return std::unexpected(in_entry(v.error(), e.name));
        if (v->empty()) return std::unexpected(archive_fault("damaged archive: data of " + e.name + " ends early"));
        if (auto taken = take(*v); !taken) return taken;
        left -= v->size();
    }
    return {};
}

// An entry whose data does not match its own CRC.
ArchiveError crc_error(const Entry& e);

// Checks the folder's own CRC, when it has one, over everything read through it.
class CheckedFolder : public ByteSource {
public:
    CheckedFolder(std::unique_ptr<ByteSource> src, std::optional<std::uint32_t> crc) : src_(std::move(src)), want_(crc) {}
    std::expected<std::size_t, ArchiveError> read(std::span<std::uint8_t> out) override;
    std::expected<std::span<const std::uint8_t>, ArchiveError> view(std::size_t max) override;
    // A source that drops data undecoded never shows those bytes, so the block's own CRC
    // cannot be checked after such a skip: that check alone is given up (each file's CRC
    // is still checked). Other sources pass over the bytes through view(), which sums them.
    std::expected<std::uint64_t, ArchiveError> skip(std::uint64_t n) override;
    // The folder must be used up exactly, and match its CRC.
    std::expected<void, ArchiveError> finish();

private:
    std::unique_ptr<ByteSource> src_;
    std::optional<std::uint32_t> want_;
    std::uint32_t crc_ = 0;
};

// Walks the blocks stream by stream. file, streams and offsets must outlive the walk.
class BlockWalk {
public:
    BlockWalk(const InputFile& file, const StreamsInfo& streams, const std::vector<std::uint64_t>& offsets,
              unsigned threads)
        : file_(file), streams_(streams), offsets_(offsets), threads_(threads) {}

    // Moves on to the block that holds the next stream: finishes the open block once its
    // streams are used up and opens the next one that has any.
    std::expected<void, ArchiveError> next();
    // Opens block `index` from its start, dropping the open one where it stands.
    std::expected<void, ArchiveError> open(std::size_t index);
    // Finishes the open block, if any.
    std::expected<void, ArchiveError> finish();

    // The open block; only valid after next() or open() succeeded.
    CheckedFolder& source() { return *source_; }
    bool is_open() const { return source_.has_value(); }
    std::size_t block() const { return block_; }

private:
    const InputFile& file_;
    const StreamsInfo& streams_;
    const std::vector<std::uint64_t>& offsets_;
    unsigned threads_;
    std::size_t block_ = 0;
    std::uint64_t left_in_block_ = 0;
    std::optional<CheckedFolder> source_;
};

}  // namespace sevenz
