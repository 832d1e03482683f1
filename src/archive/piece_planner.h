// Sizes, from small to large:
//   slice   64 KiB of a chunk, the unit in which the planner looks at data and picks coders
//   run     neighbouring slices coded alike, by one coder call with one history (PieceRun)
//   chunk   what the writer hands to one encoder task at a time (many slices, some runs);
//           not the LZMA2 format's chunk, which is at most 2 MiB and made by the coder
//   piece   the stretch between two dictionary resets, which a reader decodes on a thread
//           of its own; it spans one or more chunks
//   block   the archive's solid block: one LZMA2 stream of all pieces, ended by one marker
//
// How the writer codes each stretch of a chunk. Data that looks already compressed, and
// long runs of one byte, are coded by a fast coder that looks back only a short way;
// random-looking data is stored; packed data that repeats data shortly before it is coded
// by a coder that sees its whole window. Stored stretches continue the dictionary
// (uncompressed LZMA2 chunks need no reset), and every coded stretch gets the bytes before
// it as preset dictionary, so that the only dictionary resets are the ones the planner
// places (where a reader may start decoding on a thread of its own). It places them about
// one piece size apart, where the dictionary matters least to what follows: after already
// compressed data or runs of one byte, never between a repeat and its source.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace sevenz {

struct PieceRun {
    // normal: text and code; fast: packed data, coded for its literals and nearby
    // matches, and runs of one byte, coded as the longest matches; repeat: packed data
    // that repeats earlier data, coded against the coder's whole window; stored:
    // random-looking data left as it is; same: a whole chunk of one byte, coded by the
    // byte-run coder, which carries its state on into the next chunk.
    enum class Kind { normal, fast, repeat, stored, same };
    Kind kind;
    std::size_t begin, end;  // within the chunk
    // Bytes just before the run that the decoder's dictionary holds for it; the coder gets
    // them as preset dictionary (stored runs need none). 0: the run starts with a reset.
    std::size_t history;
    // Stream bytes since the last dictionary reset at the run's start (the coders of our
    // own need the position).
    std::uint64_t since_reset = 0;
};

// The unit in which the planner looks at data and picks coders.
inline constexpr std::size_t slice_size = 64 * 1024;
// The history a coded run gets at the start of a chunk that continues the stream: a quarter
// of the chunk, from 256 KiB up to 2 MiB. Taking it in costs the coder about half as much
// as as many bytes of its own, so a chunk pays about an eighth more for it whatever its
// length; the shorter chunks at a block's end would pay up to as much again with 2 MiB.
inline constexpr std::size_t chunk_history_size = 2u << 20;
inline constexpr std::size_t chunk_history_for(std::size_t chunk) {
    return std::min(chunk_history_size, std::max(std::size_t{256} << 10, chunk / 4));
}
// How far back the fast coder looks for matches.
inline constexpr std::uint32_t fast_window = 64u << 10;

class PiecePlanner {
public:
    // piece_size: the usual distance between dictionary resets (a reset comes after it at
    // the earliest, after twice it at the latest, within what the reader decodes in
    // parallel).
    explicit PiecePlanner(std::size_t piece_size);
    ~PiecePlanner();
    // Plans the next chunk of the stream. continues: false starts it with a dictionary
    // reset (a new stream); true lets it use up to before_size bytes of the chunk before it.
    std::vector<PieceRun> plan(std::span<const std::uint8_t> data, std::size_t before_size, bool continues);

private:
    // A chunk of one byte: no reset in it, as a reader gains little from decoding such a
    // stretch on threads of its own. A piece that holds other data too is kept within what
    // a reader decodes in parallel; one of nothing but such chunks may grow beyond it.
    std::vector<PieceRun> plan_same(std::size_t size, std::size_t before_size, bool continues);
    std::uint64_t max_piece() const;
    class RepeatIndex;
    struct Survey;
    struct Slice;
    // The phases of plan: what each slice looks like, which coder each gets (and where the
    // reset goes), then runs of neighbouring slices of one kind with their history.
    Survey survey_slices(std::span<const std::uint8_t> data, std::size_t before_size);
    std::vector<Slice> slice_kinds(const Survey& survey, std::optional<std::size_t> reset);
    std::vector<PieceRun> runs_with_history(const std::vector<Slice>& slices, std::size_t size,
                                            std::size_t before_size) const;
    // The slice of the chunk where the next dictionary reset goes, if it goes in this one.
    std::optional<std::size_t> choose_reset(const std::vector<bool>& text, const std::vector<std::uint64_t>& repeats_from) const;
    void note_recent(bool text);
    std::unique_ptr<RepeatIndex> repeats_;
    std::uint64_t pos_ = 0;       // stream offset of the next chunk
    std::uint64_t reset_at_ = 0;  // stream offset of the last dictionary reset
    bool only_runs_ = false;      // the piece since that reset holds only chunks of one byte
    std::size_t piece_size_;
    // Whether each slice of the last dictionary's worth was text, oldest first.
    std::deque<bool> recent_text_;
};

}  // namespace sevenz
