// LZMA2 chunk headers. A stream is a run of chunks, each opened by a control byte that says
// what follows and what the decoder resets before it, and closed by an end marker:
//   0x00                          end of the stream; nothing follows
//   0x01 / 0x02, size (2)         uncompressed data, with or without a dictionary reset
//   0x80..0xFF, size (2), packed (2)[, properties (1)]
//                                 LZMA data; bits 5-6 say what is reset, bits 0-4 are the
//                                 top bits of the unpacked size
// Sizes are big-endian and stored minus one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace sevenz::lzma2 {

inline constexpr std::uint8_t kEndOfStream = 0x00;        // the end marker
inline constexpr std::uint8_t kStoredWithReset = 0x01;    // uncompressed, dictionary reset first
inline constexpr std::uint8_t kStored = 0x02;             // uncompressed, dictionary kept
inline constexpr std::uint8_t kPacked = 0x80;             // LZMA, nothing reset
inline constexpr std::uint8_t kPackedStateReset = 0xA0;   // LZMA, coder state reset
inline constexpr std::uint8_t kPackedNewProperties = 0xC0;  // LZMA, state reset, properties byte follows
inline constexpr std::uint8_t kPackedResetAll = 0xE0;     // LZMA, dictionary reset too, properties byte follows
inline constexpr std::uint8_t kUnpackedSizeHighMask = 0x1F;  // an LZMA chunk's bits 16-20 of its size

inline constexpr std::size_t kStoredHeaderSize = 3;
inline constexpr std::size_t kPackedHeaderSize = 5;
inline constexpr std::size_t kPackedHeaderWithPropertiesSize = 6;
inline constexpr std::size_t kMaxStoredSize = std::size_t{1} << 16;  // data of one uncompressed chunk
inline constexpr std::size_t kMaxPackedUnpacked = std::size_t{1} << 21;  // what an LZMA chunk decodes to
inline constexpr std::size_t kMaxPackedPayload = std::size_t{1} << 16;   // an LZMA chunk's coded bytes

// True for the control bytes of chunks that start with a dictionary reset.
constexpr bool resets_dictionary(std::uint8_t control) {
    return control == kStoredWithReset || control >= kPackedResetAll;
}

struct ChunkHeader {
    std::uint8_t control = kEndOfStream;
    std::size_t header_size = 1;
    std::uint32_t unpacked_size = 0;  // bytes the chunk decodes to
    std::uint32_t payload_size = 0;   // bytes after the header

    bool is_end() const { return control == kEndOfStream; }
    bool is_stored() const { return control == kStored || control == kStoredWithReset; }
};

// The size of the header this control byte opens; nothing for a byte no chunk starts with.
std::optional<std::size_t> header_size(std::uint8_t control);

// The header at the start of bytes, which hold at least header_size(bytes[0]) bytes;
// nothing for a control byte no chunk starts with.
std::optional<ChunkHeader> parse_header(std::span<const std::uint8_t> bytes);

// Appends the header of an uncompressed chunk of size bytes (1 to kMaxStoredSize).
void write_stored_header(std::vector<std::uint8_t>& out, std::size_t size, bool reset);

// Appends the header of an LZMA chunk that decodes to unpacked bytes (1 to 2 MiB) from a
// payload of packed bytes (1 to 64 KiB); control is one of the kPacked values, and those
// from kPackedNewProperties on carry the properties byte.
void write_packed_header(std::vector<std::uint8_t>& out, std::uint8_t control, std::size_t unpacked,
                         std::size_t packed, std::uint8_t properties);

}  // namespace sevenz::lzma2
