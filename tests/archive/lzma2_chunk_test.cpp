/*
 * Checks the LZMA2 chunk header code in both directions: fixed bytes are parsed and compared with
 * hand-worked fields, and stored headers are written, then parsed again.
 */
#include "archive/lzma2_chunk.h"

#include <gtest/gtest.h>

namespace {

using namespace sevenz;

TEST(Lzma2Chunk, HeadersReadAsTheStreamHoldsThem) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::size_t header_size;
        std::uint32_t unpacked, payload;
        bool stored, reset;
    };
    // Both sizes are big-endian and held minus one. In the 0x9F row the low five bits, 0x1F, go
    // above 0xFFFF to make 0x1FFFFF, and adding one gives 2 MiB; 0x1233 likewise gives a payload
    // of 0x1234.
    const Case cases[] = {
        {{0x00}, 1, 0, 0, false, false},
        {{0x01, 0xFF, 0xFF}, 3, 65536, 65536, true, true},
        {{0x02, 0x00, 0x00}, 3, 1, 1, true, false},
        // The top five bits of the unpacked size sit in the control byte.
        {{0x9F, 0xFF, 0xFF, 0x12, 0x33}, 5, 2u << 20, 0x1234, false, false},
        {{0xA0, 0x00, 0x09, 0x00, 0x04}, 5, 10, 5, false, false},
        {{0xC0, 0x01, 0x00, 0x00, 0x00, 0x5D}, 6, 257, 1, false, false},
        {{0xE1, 0x00, 0x00, 0x00, 0x00, 0x5D}, 6, 0x10001, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.bytes[0]});
        ASSERT_EQ(lzma2::header_size(c.bytes[0]), c.header_size);
        const auto header = lzma2::parse_header(c.bytes);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->header_size, c.header_size);
        EXPECT_EQ(header->unpacked_size, c.unpacked);
        EXPECT_EQ(header->payload_size, c.payload);
        EXPECT_EQ(header->is_stored(), c.stored);
        EXPECT_EQ(lzma2::resets_dictionary(c.bytes[0]), c.reset);
    }
    // 0x03 and 0x7F are the two ends of the gap between the stored and the LZMA control bytes.
    for (const std::uint8_t control : {0x03, 0x40, 0x7F}) {
        EXPECT_FALSE(lzma2::header_size(control)) << int{control};
        EXPECT_FALSE(lzma2::parse_header(std::vector<std::uint8_t>{control, 0, 0})) << int{control};
    }
}

TEST(Lzma2Chunk, StoredHeadersWrittenReadBack) {
    // The smallest and largest sizes and one between: 300 is held as 299, 0x012B, so swapped size
    // bytes would show.
    for (const std::size_t size : {std::size_t{1}, std::size_t{300}, lzma2::kMaxStoredSize}) {
        for (const bool reset : {true, false}) {
            std::vector<std::uint8_t> out;
            lzma2::write_stored_header(out, size, reset);
            ASSERT_EQ(out.size(), lzma2::kStoredHeaderSize);
            const auto header = lzma2::parse_header(out);
            ASSERT_TRUE(header);
            EXPECT_EQ(header->unpacked_size, size);
            EXPECT_EQ(lzma2::resets_dictionary(header->control), reset);
        }
    }
}

}  // namespace
