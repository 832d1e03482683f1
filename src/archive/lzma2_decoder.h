// An LZMA2 decoder that writes straight into one flat buffer holding the whole output: the
// buffer is the history that matches copy from, so there is no circular dictionary and no
// copy out of one. The parallel reader gives it one piece at a time, the chunks from one
// dictionary reset to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>

#include "archive/archive_error.h"

namespace sevenz {

// Decodes the LZMA2 chunks in packed (no end marker) into out, which they must fill
// exactly. The first chunk resets the dictionary; a match reaches back no further than the
// last reset and no further than dict_size. chunk_done, if set, is told after every chunk
// how many bytes of out are final.
std::expected<void, ArchiveError> decode_lzma2_chunks(std::span<const std::uint8_t> packed,
                                                      std::span<std::uint8_t> out, std::uint32_t dict_size,
                                                      const std::function<void(std::size_t)>& chunk_done = {});

}  // namespace sevenz
