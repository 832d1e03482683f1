// CRC-32 as the 7z format uses it (the reflected 0xEDB88320 polynomial, as liblzma's
// lzma_crc32 computes it). On processors with carry-less multiplication the bulk of the
// data is folded sixteen bytes at a time, several times faster than the table; elsewhere
// the table does all of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sevenz {

// The CRC of data, continuing the CRC of what came before it (0 to start).
std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

// The table version alone, the reference the fast one is held against.
std::uint32_t crc32_by_table(std::span<const std::uint8_t> data, std::uint32_t crc = 0);

// Whether crc32 folds with carry-less multiplication on this processor.
bool crc32_is_folding();

}  // namespace sevenz
