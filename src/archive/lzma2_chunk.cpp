/*
 * Reads and writes the headers in front of LZMA2 chunks, whose control byte decides how long the
 * header is and what follows it. parse_header asks header_size for the length first, and the two
 * writers produce the layouts it reads.
 */
#include "archive/lzma2_chunk.h"

namespace sevenz::lzma2 {

namespace {

// Sizes are stored less one, so 16 bits reach 65536: high 1 with bytes 0x23 and 0x45 gives 0x12345
// + 1 = 74566.
std::uint32_t size_field(std::uint32_t high, std::uint8_t b1, std::uint8_t b2) {
    return ((high << 16) | (std::uint32_t{b1} << 8) | b2) + 1;
}

}  // namespace

std::optional<std::size_t> header_size(std::uint8_t control) {
    if (control == kEndOfStream) return 1;
    if (control == kStoredWithReset || control == kStored) return kStoredHeaderSize;
    if (control < kPacked) return std::nullopt;
    return control >= kPackedNewProperties ? kPackedHeaderWithPropertiesSize : kPackedHeaderSize;
}

// The span must hold the whole header its control byte calls for, and so at least one byte.
std::optional<ChunkHeader> parse_header(std::span<const std::uint8_t> h) {
    const auto size = header_size(h[0]);
    if (!size) return std::nullopt;
    ChunkHeader header{.control = h[0], .header_size = *size};
    if (header.is_end()) return header;
    if (header.is_stored()) {
        header.unpacked_size = size_field(0, h[1], h[2]);
        header.payload_size = header.unpacked_size;
    } else {
        header.unpacked_size = size_field(h[0] & kUnpackedSizeHighMask, h[1], h[2]);
        header.payload_size = size_field(0, h[3], h[4]);
    }
    return header;
}

void write_stored_header(std::vector<std::uint8_t>& out, std::size_t size, bool reset) {
    out.push_back(reset ? kStoredWithReset : kStored);
    out.push_back(static_cast<std::uint8_t>((size - 1) >> 8));
    out.push_back(static_cast<std::uint8_t>(size - 1));
}

void write_packed_header(std::vector<std::uint8_t>& out, std::uint8_t control, std::size_t unpacked,
                         std::size_t packed, std::uint8_t properties) {
    // Both sizes must be at least 1, or the subtraction would wrap.
    const std::size_t u = unpacked - 1, p = packed - 1;
    out.push_back(static_cast<std::uint8_t>(control | ((u >> 16) & kUnpackedSizeHighMask)));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
    out.push_back(static_cast<std::uint8_t>(u));
    out.push_back(static_cast<std::uint8_t>(p >> 8));
    out.push_back(static_cast<std::uint8_t>(p));
    if (control >= kPackedNewProperties) out.push_back(properties);
}

}  // namespace sevenz::lzma2
