#include "archive/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace {

using namespace sevenz;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crc32, KnownCheckValues) {
    EXPECT_EQ(crc32(bytes_of("")), 0u);
    EXPECT_EQ(crc32(bytes_of("123456789")), 0xCBF43926u);
    // Long enough to be folded where the processor can.
    const std::vector<std::uint8_t> zeros(4096, 0);
    EXPECT_EQ(crc32(zeros), 0xC71C0011u);
}

// The fast sum against the table on every length and start that changes its path: below
// the fold, at and around its 16- and 64-byte steps, with tails, and from odd addresses,
// each continued from a CRC that is not 0.
TEST(Crc32, FoldingMatchesTheTable) {
    std::vector<std::uint8_t> data((3u << 20) + 64);
    std::mt19937 random(7);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    const std::size_t lengths[] = {0, 1, 15, 16, 17, 31, 63, 64, 65, 79, 80, 127, 128, 129, 191, 4095, 4096, 65537, 3u << 20};
    for (const std::size_t offset : {0, 1, 3, 8, 15}) {
        for (const std::size_t length : lengths) {
            for (const std::uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u}) {
                const auto part = std::span<const std::uint8_t>(data).subspan(offset, length);
                ASSERT_EQ(crc32(part, start), crc32_by_table(part, start))
                    << "offset " << offset << ", length " << length << ", start " << start;
            }
        }
    }
}

}  // namespace
