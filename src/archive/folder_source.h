// Decoded bytes of one block (folder), pulled in order: pack data through the folder's
// coders. LZMA2 streams with several dictionary resets decode on several threads.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_db.h"
#include "platform/input_file.h"

namespace sevenz {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to out.size() bytes; 0 once the source has delivered all of its size.
    virtual std::expected<std::size_t, ArchiveError> read(std::span<std::uint8_t> out) = 0;
    // Up to max bytes, valid until the next call; empty once all is delivered. Sources
    // that already hold decoded data lend it instead of copying it out.
    virtual std::expected<std::span<const std::uint8_t>, ArchiveError> view(std::size_t max);
    // Passes over n bytes; fails if the data ends first. Returns how many of them had to
    // be decoded to get past them: all of them here, fewer for sources that can drop data
    // undecoded (those never show the bytes they pass over, see skips_undecoded).
    virtual std::expected<std::uint64_t, ArchiveError> skip(std::uint64_t n);
    virtual bool skips_undecoded() const { return false; }

private:
    std::vector<std::uint8_t> scratch_;
};

// file must outlive the source. pack_offset: absolute file offset of the folder's first
// pack stream (the caller checked it lies inside the file).
std::expected<std::unique_ptr<ByteSource>, ArchiveError> open_folder(const InputFile& file, const Folder& folder,
                                                                     std::uint64_t pack_offset,
                                                                     std::uint64_t pack_size, unsigned threads);

// LZMA2 decoding of pieces cut at dictionary resets, on the given number of threads.
std::unique_ptr<ByteSource> make_parallel_lzma2(const InputFile& file, std::uint64_t offset, std::uint64_t size,
                                                std::uint32_t dict_size, std::uint64_t unpack_size,
                                                unsigned threads);

}  // namespace sevenz
