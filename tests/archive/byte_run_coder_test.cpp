// Runs of one byte coded by our own LZMA coder: liblzma's decoder must read them back
// wherever they sit in a stream (after a reset, after other data, carried on from the call
// before), and a run carried on across calls must cost what one call costs.
#include "archive/byte_run_coder.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <optional>
#include <string>

#include "archive/format.h"
#include "archive/lzma_codec.h"

namespace {

using sevenz::ByteRunCoder;

// The stream with its end marker, decoded as LZMA2 with the writer's settings.
std::optional<std::string> decode(std::vector<std::uint8_t> stream, std::size_t expected_size) {
    stream.push_back(0x00);
    lzma_options_lzma opt{};
    lzma_lzma_preset(&opt, 6);
    opt.dict_size = sevenz::dict_size;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::string out(expected_size + 1, '\0');
    std::size_t in_pos = 0, out_pos = 0;
    const lzma_ret ret = lzma_raw_buffer_decode(filters, nullptr, stream.data(), &in_pos, stream.size(),
                                                reinterpret_cast<std::uint8_t*>(out.data()), &out_pos, out.size());
    if (ret != LZMA_OK || in_pos != stream.size()) return std::nullopt;
    out.resize(out_pos);
    return out;
}

// One stretch of a stream: stored bytes, or a run handed to the coder.
struct Step {
    char value;
    std::size_t count;
    bool stored = false;
};

struct StreamCase {
    const char* name;
    std::vector<Step> steps;  // the first one starts the stream with a dictionary reset
    friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }
};

class ByteRunStream : public testing::TestWithParam<StreamCase> {};

TEST_P(ByteRunStream, DecodesToTheBytes) {
    ByteRunCoder coder;
    std::vector<std::uint8_t> stream;
    std::string expected;
    for (const Step& s : GetParam().steps) {
        const std::string bytes(s.count, s.value);
        if (s.stored) {
            ASSERT_TRUE(coder.flush(stream));
            sevenz::append_stored_chunks(stream, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                                         expected.empty());
        } else {
            const std::optional<std::uint8_t> previous =
                expected.empty() ? std::nullopt : std::optional(static_cast<std::uint8_t>(expected.back()));
            ASSERT_TRUE(coder.code(stream, static_cast<std::uint8_t>(s.value), s.count, expected.size(), expected.size(), previous));
        }
        expected += bytes;
    }
    ASSERT_TRUE(coder.flush(stream));
    const auto decoded = decode(stream, expected.size());
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(*decoded == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ByteRunStream,
    testing::Values(
        StreamCase{"one_byte_after_a_reset", {{'\0', 1}}},
        // Over several LZMA2 chunks, the last match shorter than the longest.
        StreamCase{"long_run_after_a_reset", {{'\0', 5'000'000}}},
        // Carried on: one coder state over calls that end at odd positions.
        StreamCase{"run_carried_on", {{'a', 3}, {'a', 1}, {'a', 2'100'001}, {'a', 274}}},
        // A new byte after a run: a state reset and a literal in the context of the byte before.
        StreamCase{"other_byte_after_a_run", {{'\xFF', 1000}, {'x', 1}, {'x', 70'001}, {'\0', 9}}},
        // After stored data that ends in the run's byte: the run starts as a repeat of it.
        StreamCase{"after_stored_data", {{'a', 5, true}, {'b', 3, true}, {'b', 100'003}, {'c', 2, true}, {'c', 1}}},
        // The same byte after stored data of it is no continuation of the run before.
        StreamCase{"same_byte_after_stored_data", {{'z', 10'000}, {'z', 7, true}, {'z', 10'000}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ByteRunCoder, RunCarriedOnCostsWhatOneCallCosts) {
    constexpr std::size_t part = 1u << 20;
    ByteRunCoder whole, pieces;
    std::vector<std::uint8_t> one, many;
    ASSERT_TRUE(whole.code(one, 0, 8 * part, 0, 0, std::nullopt));
    for (std::size_t i = 0; i < 8; ++i)
        ASSERT_TRUE(pieces.code(many, 0, part, i * part, i * part, i == 0 ? std::nullopt : std::optional<std::uint8_t>(0)));
    ASSERT_TRUE(whole.flush(one));
    ASSERT_TRUE(pieces.flush(many));
    // The same chunks, as the end of each call waits for the next: a coder restarted per call
    // would pay some 60 bytes a call to learn anew.
    EXPECT_EQ(many, one);
    const auto decoded = decode(many, 8 * part);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, std::string(8 * part, '\0'));
}

}  // namespace
