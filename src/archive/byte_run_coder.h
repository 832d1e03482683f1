// LZMA2 chunks for a stretch of one byte repeated (a sparse file, a disk image), coded
// here rather than by liblzma: such a stretch is the same match over and over, which takes
// a few range-coder steps per 273 bytes. A stretch that goes on across the writer's chunks
// keeps its coder state from one chunk to the next, so its probabilities are learnt once;
// a coder restarted per chunk would pay some 60 bytes each time to learn them again.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "archive/archive_error.h"

namespace sevenz {

class ByteRunCoder {
public:
    // Codes count copies of value, found at stream offset at, into LZMA2 chunks appended
    // to out; the end of the run (less than a chunk) may be held back for the next call or
    // for flush, which the caller calls before anything else goes into the stream.
    // since_reset: bytes between the last dictionary reset and at. previous: the byte just
    // before at in the decoder's dictionary; nothing when the dictionary is reset at at
    // (the chunks then begin with that reset). The coder state of the previous call goes on
    // when that call ended at at with the same byte and the dictionary is not reset. Fails
    // only if a chunk would not fit LZMA2's bound, which a run never comes near.
    std::expected<void, ArchiveError> code(std::vector<std::uint8_t>& out, std::uint8_t value, std::uint64_t count,
                                           std::uint64_t at, std::uint64_t since_reset,
                                           std::optional<std::uint8_t> previous);
    // Appends what code held back.
    std::expected<void, ArchiveError> flush(std::vector<std::uint8_t>& out);
    bool holds() const { return held_ > 0; }

private:
    // Probabilities of what a run uses: one literal and repeats of the last distance.
    struct Probabilities {
        std::array<std::uint16_t, 12 * 4> is_match, is_rep0_long;
        std::array<std::uint16_t, 12> is_rep, is_rep_g0;
        std::array<std::uint16_t, 0x300 * 8> literal;
        std::uint16_t choice, choice2;
        std::array<std::uint16_t, 4 * 8> low, mid;
        std::array<std::uint16_t, 256> high;
    };
    Probabilities p_{};
    unsigned state_ = 0;
    bool valid_ = false;  // whether p_ and state_ belong to the run of value_
    std::uint8_t value_ = 0;
    std::uint64_t end_ = 0;       // stream offset after the last byte given
    std::uint64_t held_ = 0;      // bytes given and not yet coded, up to end_
    std::uint64_t held_pos_ = 0;  // bytes since the dictionary reset before the held ones
    bool literal_first_ = false;  // the run's first byte is still to be coded as a literal
    unsigned literal_context_ = 0;
    std::uint8_t first_control_ = 0;  // of the next chunk: a reset until the first is out

    std::expected<void, ArchiveError> code_held(std::vector<std::uint8_t>& out, bool all);
};

}  // namespace sevenz
