// Packed data that repeats data before it, coded by our own LZMA coder: liblzma's decoder
// and ours must read it back after the history the decoder holds (or after a reset), with
// copies across LZMA2's chunk bounds, stored chunks where nothing shrinks and the state
// reset after them; and a repeat must cost a small part of its size.
#include "archive/repeat_coder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "archive/format.h"
#include "archive/lzma2_decoder.h"
#include "archive/lzma_codec.h"
#include "archive_fixture.h"
#include "support/lzma2_reference.h"

namespace archive_test {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

struct RepeatCase {
    const char* name;
    std::function<std::pair<std::string, std::string>()> make;  // history, data
    // The most the coded data may take, in thousandths of its size (0: not checked).
    unsigned max_permille = 0;
    friend void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }
};

class RepeatCoder : public testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatCoder, DecodesToTheDataAndRepeatsCostLittle) {
    const auto [history, data] = GetParam().make();
    // The stream: the history as stored chunks after a reset, then the coded data.
    std::vector<std::uint8_t> stream;
    if (!history.empty()) sevenz::append_stored_chunks(stream, bytes_of(history), true);
    const std::size_t before = stream.size();
    ASSERT_TRUE(sevenz::encode_repeats(bytes_of(history), bytes_of(data), history.size(), stream));
    const std::size_t coded = stream.size() - before;

    std::vector<std::uint8_t> all(history.begin(), history.end());
    all.insert(all.end(), data.begin(), data.end());
    const auto by_liblzma = lzma2_reference::decode(stream, all.size(), sevenz::dict_size);
    ASSERT_TRUE(by_liblzma.ok);
    EXPECT_TRUE(by_liblzma.bytes == all);
    std::vector<std::uint8_t> ours(all.size());
    const auto decoded = sevenz::decode_lzma2_chunks(stream, ours, sevenz::dict_size);
    ASSERT_TRUE(decoded) << sevenz::error_text(decoded.error());
    EXPECT_TRUE(ours == all);
    if (GetParam().max_permille != 0) {
        EXPECT_LE(coded * 1000, data.size() * GetParam().max_permille) << coded;
    }
}

// The history with a byte changed every so often and a stretch of new bytes in the middle.
std::string edited(std::string s, std::size_t every, const std::string& inserted) {
    for (std::size_t at = every / 2; at < s.size(); at += every) s[at] = static_cast<char>(s[at] ^ 0x5A);
    s.insert(s.size() / 2, inserted);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepeatCoder,
    testing::Values(
        // A file stored again with a few changes: each change costs a literal or a few,
        // and the copy goes on at the same distance after it.
        RepeatCase{"copy_of_history_with_edits",
                   [] {
                       const std::string h = random_bytes(1u << 20, 1);
                       return std::pair{h, edited(h, 100'000, random_bytes(1000, 2))};
                   },
                   5},
        // No history: the first chunk resets the dictionary, and the data repeats itself.
        RepeatCase{"repeat_within_after_a_reset",
                   [] {
                       const std::string a = random_bytes(300'000, 3);
                       return std::pair{std::string(), a + a};
                   },
                   505},
        // Copies longer than an LZMA2 chunk holds, at a distance within the data.
        RepeatCase{"copies_across_chunk_bounds",
                   [] {
                       const std::string a = random_bytes(1u << 20, 4);
                       return std::pair{random_bytes(64 * 1024, 5), a + a + a + a.substr(0, 12'345)};
                   },
                   335},
        // Nothing to shrink, so stored chunks, then a copy in a chunk that resets the state.
        RepeatCase{"stored_then_copy",
                   [] {
                       const std::string h = random_bytes(400'000, 6);
                       return std::pair{h, random_bytes(300'000, 7) + h.substr(1000, 200'000)};
                   },
                   610},
        // Text amid the packed data: its literals shrink, and a repeat of both is a copy.
        RepeatCase{"text_and_packed_repeated",
                   [] {
                       const std::string t = text_bytes(150'000, 8) + packed_bytes(150'000, 9);
                       return std::pair{t, t + text_bytes(30'000, 10) + t};
                   },
                   120},
        RepeatCase{"one_byte", [] { return std::pair{random_bytes(4096, 11), std::string("x")}; }},
        RepeatCase{"a_few_bytes_after_a_reset", [] { return std::pair{std::string(), std::string("abcabcabcabc")}; }},
        // Equal bytes at distance 1 (the last distance after a reset) and a copy that ends
        // right at the data's end.
        RepeatCase{"short_runs_and_copy_at_the_end",
                   [] {
                       const std::string h = random_bytes(200'000, 12);
                       return std::pair{h, std::string(9, 'z') + random_bytes(5000, 13) + h.substr(h.size() - 50'000)};
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RepeatCoderPositions, RunOutOfStepIsRefused) {
    std::vector<std::uint8_t> out;
    const std::string h = random_bytes(4096, 1), d = random_bytes(4096, 2);
    EXPECT_FALSE(sevenz::encode_repeats(bytes_of(h), bytes_of(d), 4098, out));
    EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace archive_test
