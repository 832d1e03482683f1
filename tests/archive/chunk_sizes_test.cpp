// How a block is cut into chunks: the last round is shared out among the threads, and
// whatever the hint, the chunks go on as long as the data does.
#include <gtest/gtest.h>

#include "archive/chunk_sizes.h"
#include "archive/piece_planner.h"

namespace archive_test {
namespace {

constexpr std::size_t kib = 1024, mib = 1024 * kib;

struct SizesCase {
    const char* name;
    std::size_t chunk;
    unsigned threads;
    std::uint64_t expected;
    std::vector<std::size_t> sizes;  // the first chunks handed out; every later one is `chunk`
    friend void PrintTo(const SizesCase& c, std::ostream* os) { *os << c.name; }
};

class ChunkSizesTest : public testing::TestWithParam<SizesCase> {};

TEST_P(ChunkSizesTest, CutsTheBlockSo) {
    const SizesCase& c = GetParam();
    sevenz::ChunkSizes sizes(c.chunk, c.threads, c.expected);
    std::vector<std::size_t> got;
    for (std::size_t i = 0; i < c.sizes.size() + 3; ++i) got.push_back(sizes.next());
    std::vector<std::size_t> want = c.sizes;
    want.insert(want.end(), 3, c.chunk);
    EXPECT_EQ(got, want);
    // A chunk that more data may follow ends on a slice, where the coders' runs begin.
    for (const std::size_t size : got) EXPECT_EQ(size % sevenz::slice_size, 0u) << size;
}

INSTANTIATE_TEST_SUITE_P(
    Plans, ChunkSizesTest,
    testing::Values(
        SizesCase{"one_thread_keeps_whole_chunks", 8 * mib, 1, 20 * mib, {}},
        SizesCase{"unknown_size_keeps_whole_chunks", 8 * mib, 2, 0, {}},
        // 54.5 MiB: six whole chunks in three rounds, then the last 6.5 MiB in two rounds of
        // shares, the first twice as long as the second (6.5 MiB / 6 = 1,109 KiB; a third
        // round's would be below half a MiB), instead of one chunk that a single thread codes
        // while the other waits (the last share is a whole chunk's room: it takes whatever
        // comes).
        SizesCase{"last_round_in_two_steps", 8 * mib, 2, 54 * mib + 512 * kib,
                  {8 * mib, 8 * mib, 8 * mib, 8 * mib, 8 * mib, 8 * mib, 2240 * kib, 2240 * kib, 1088 * kib}},
        // Whole rounds too: the coders come to the last one out of step all the same. 16 MiB
        // in three rounds of shares, 4:2:1 (16 MiB / 14 = 1,170 KiB).
        SizesCase{"whole_rounds_end_in_three_steps", 8 * mib, 2, 32 * mib,
                  {8 * mib, 8 * mib, 4672 * kib, 4672 * kib, 2368 * kib, 2368 * kib, 1152 * kib}},
        // 6 KiB beyond three whole rounds: no chunk of its own, the last round takes it.
        SizesCase{"sliver_joins_last_round", 8 * mib, 2, 48 * mib + 6 * kib,
                  {8 * mib, 8 * mib, 8 * mib, 8 * mib, 4672 * kib, 4672 * kib, 2368 * kib, 2368 * kib, 1152 * kib}},
        // A last round too short for two steps of half a MiB and more is halved.
        SizesCase{"short_last_round_halved", 8 * mib, 2, 33 * mib + 512 * kib,
                  {8 * mib, 8 * mib, 8 * mib, 8 * mib, 768 * kib}},
        // A sliver after a single round: that round is the block's first and is shared.
        SizesCase{"sliver_after_one_round", 8 * mib, 2, 16 * mib + 6 * kib, {8 * mib, 8 * mib + 64 * kib}},
        // Less than a chunk: both threads get a part; the first has no history to take in,
        // so it gets the larger one (6 MiB: 3.2 and 2.8, whose history is a quarter of it).
        SizesCase{"short_block_shared", 8 * mib, 2, 6 * mib, {3264 * kib}},
        // Four threads on 10 MiB: the first part longer by three halves of a history.
        SizesCase{"four_threads", 8 * mib, 4, 10 * mib, {2816 * kib, 2496 * kib, 2496 * kib}},
        // Too little for two shares: one chunk, as before.
        SizesCase{"too_short_to_share", 8 * mib, 2, 700 * kib, {}},
        // Shares are whole 64 KiB slices (2.1 MiB on three threads, whose histories are
        // 256 KiB each: 801 and 673 KiB).
        SizesCase{"shares_in_whole_slices", 1 * mib, 3, 2 * mib + 100 * kib, {832 * kib, 704 * kib}}),
    [](const auto& info) { return std::string(info.param.name); });

// Chunks of one byte (a disk image's zeros) are coded on the reader's thread in no time:
// the plan does not count them, and the last round still comes at the end of the data.
TEST(ChunkSizes, ChunksOfOneByteKeepThePlanWhereItWas) {
    sevenz::ChunkSizes sizes(8 * mib, 2, 32 * mib);
    std::vector<std::size_t> got;
    for (int i = 0; i < 2; ++i) {
        got.push_back(sizes.next());
        sizes.pass_over();
    }
    for (int i = 0; i < 3; ++i) got.push_back(sizes.next());
    EXPECT_EQ(got, (std::vector<std::size_t>{8 * mib, 8 * mib, 8 * mib, 8 * mib, 4672 * kib}));
}

}  // namespace
}  // namespace archive_test
