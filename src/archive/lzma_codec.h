// liblzma behind small functions: one LZMA2 chunk of a block, the LZMA-coded header, and
// RAII over lzma_stream.
#pragma once

#include <lzma.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_error.h"
#include "archive/piece_planner.h"

namespace sevenz {

class LzmaStream {
public:
    LzmaStream() = default;
    LzmaStream(const LzmaStream&) = delete;
    LzmaStream& operator=(const LzmaStream&) = delete;
    ~LzmaStream() { lzma_end(&stream_); }
    lzma_stream* get() { return &stream_; }
    lzma_stream* operator->() { return &stream_; }

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
};

std::string lzma_error_text(lzma_ret ret);

// Frees the coders the calling thread kept between jobs. Pool workers call it before they
// end: thread_local objects with destructors are not safe here, as the Windows runtime may
// free a thread's storage before it runs their destructors (seen as a crash in the coder's
// cleanup at the end of a backup).
void release_thread_coders();

// Encodes a chunk as part of an LZMA2 stream without end marker, so that chunks can be
// joined in order and the stream closed with one end marker. Each run is coded as planned, with
// its history taken from the chunk and, where it reaches further back, from before (the
// chunk just before this one in the stream).
// As it goes, the coder says which bytes it is done with, so that they can be let go of
// before the chunk is finished: the coder keeps its own copy of what it has taken in.
struct PieceProgress {
    std::function<void()> before_done;                  // no run reads `before` any more
    std::function<void(std::size_t offset)> done_below;  // nor the chunk's bytes below offset
};
std::expected<std::vector<std::uint8_t>, ArchiveError> encode_lzma2_piece(std::span<const std::uint8_t> before,
                                                                          std::span<const std::uint8_t> data,
                                                                          std::span<const PieceRun> runs,
                                                                          const PieceProgress& progress = {});

// Appends uncompressed LZMA2 chunks holding data; reset: the first resets the dictionary.
void append_stored_chunks(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data, bool reset = true);

// The archive header's coding: LZMA with the block settings and no end marker.
std::expected<std::vector<std::uint8_t>, ArchiveError> encode_lzma(std::span<const std::uint8_t> data);

// Five property bytes of LZMA: lc/lp/pb and the dictionary size.
std::vector<std::uint8_t> lzma_properties();

}  // namespace sevenz
