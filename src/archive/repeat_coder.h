// LZMA2 chunks for already compressed data that repeats data shortly before it (a file
// stored twice, an archive that holds another's members). Such a stretch is literals that
// no search shrinks, and copies. liblzma's search walks its hash chains at every byte, which
// on such data is nearly all of its time; here a byte costs one look-up: the last place of
// its 4-byte hash nearby, and whether the last distance goes on. Far copies are found at
// content-defined anchors (a rolling hash over the last 64 bytes). The copies are taken as
// they come, without weighing one parse against another: on what is mostly literals that
// codes a few bytes in a thousand larger, at a fraction of the time.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "archive/archive_error.h"

namespace sevenz {

// Codes data as LZMA2 chunks appended to out. history: the bytes just before data that the
// decoder's dictionary holds (empty: the chunks begin with a dictionary reset). since_reset:
// stream bytes from the last dictionary reset to data's start, a multiple of 4, so that the
// chunks end at positions the decoder's position bits agree on however it counts them.
std::expected<void, ArchiveError> encode_repeats(std::span<const std::uint8_t> history,
                                                 std::span<const std::uint8_t> data, std::uint64_t since_reset,
                                                 std::vector<std::uint8_t>& out);

}  // namespace sevenz
