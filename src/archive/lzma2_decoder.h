// An LZMA2 decoder that writes straight into one flat buffer holding the whole output: the
// buffer is the history that matches copy from, so there is no circular dictionary and no
// copy out of one. The parallel reader gives it one piece at a time, the chunks from one
// dictionary reset to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>

#include "archive/archive_error.h"
#include "platform/large_buffer.h"

namespace sevenz {

// Decodes the LZMA2 chunks in packed (no end marker) into out, which they must fill
// exactly. The first chunk resets the dictionary; a match reaches back no further than the
// last reset and no further than dict_size. chunk_done, if set, is told after every chunk
// how many bytes of out are final.
std::expected<void, ArchiveError> decode_lzma2_chunks(std::span<const std::uint8_t> packed,
                                                      std::span<std::uint8_t> out, std::uint32_t dict_size,
                                                      const std::function<void(std::size_t)>& chunk_done = {});

struct Lzma2ChunkWalk;

// Decodes a stream too long to hold whole, a few MiB at a time, into a window that keeps
// the dictionary's reach of history before what it makes.
class Lzma2WindowDecoder {
public:
    // room: what the window holds beyond the dictionary's reach; the window drops old
    // history once that is three quarters full, and a call makes about a quarter of it.
    explicit Lzma2WindowDecoder(std::uint32_t dict_size, std::size_t room = 16u << 20);
    ~Lzma2WindowDecoder();
    Lzma2WindowDecoder(const Lzma2WindowDecoder&) = delete;
    Lzma2WindowDecoder& operator=(const Lzma2WindowDecoder&) = delete;

    struct Step {
        std::size_t used;                   // bytes of packed taken: whole chunks
        std::span<const std::uint8_t> out;  // what they made, valid until the next call
    };
    // Decodes whole chunks from the front of packed until a quarter of the room is made or
    // the next chunk is not all in packed (it is left for the next call).
    std::expected<Step, ArchiveError> decode(std::span<const std::uint8_t> packed);

private:
    std::unique_ptr<Lzma2ChunkWalk> walk_;
    std::size_t room_, step_;
    LargeBuffer window_;
    std::size_t at_ = 0;  // end of what was made, in window_
};

}  // namespace sevenz
