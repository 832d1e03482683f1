// liblzma behind small functions: one LZMA2 chunk of a block, the LZMA-coded header, and
// RAII over lzma_stream.
#pragma once

#include <lzma.h>

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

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

// A stretch of a piece and how it is coded. Stretches that look already compressed are
// stored, or coded fast when they repeat earlier data.
struct PieceRun {
    enum class Kind { normal, fast, stored };
    Kind kind;
    std::size_t begin, end;
};

// How data is cut into runs; before: the data just before it (may be empty), consulted
// for repeats.
std::vector<PieceRun> plan_piece(std::span<const std::uint8_t> before, std::span<const std::uint8_t> data);

// Encodes data as a piece of an LZMA2 stream without end marker, so that pieces can be
// joined in order and the stream closed with one 0x00. Every run but the first starts with
// a dictionary reset (stored runs always do). history: the bytes just before the piece
// that the decoder's dictionary holds at its start; empty: the first run resets too.
std::expected<std::vector<std::uint8_t>, std::string> encode_lzma2_piece(std::span<const std::uint8_t> history,
                                                                         std::span<const std::uint8_t> data,
                                                                         std::span<const PieceRun> runs);

// The offset of the last dictionary reset in a piece coded with or without history;
// std::string::npos when it has none.
std::size_t last_reset_in_piece(std::span<const PieceRun> runs, bool with_history);

// The history length the writer gives a piece.
inline constexpr std::size_t piece_history_size = 2u << 20;

// Appends uncompressed LZMA2 chunks (the first with a dictionary reset) holding data.
void append_stored_chunks(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data);

// The archive header's coding: LZMA with the block settings and no end marker.
std::expected<std::vector<std::uint8_t>, std::string> encode_lzma(std::span<const std::uint8_t> data);

// Five property bytes of LZMA: lc/lp/pb and the dictionary size.
std::vector<std::uint8_t> lzma_properties();

}  // namespace sevenz
