// A chunk's bytes are let go of while its job still runs: the coder's reports must never
// free a byte that a later run of the chunk, or the next chunk's job, still reads.
#include <gtest/gtest.h>

#include <lzma.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "archive/format.h"
#include "archive/lzma_codec.h"
#include "archive/stream_chunk.h"
#include "archive_fixture.h"

namespace archive_test {
namespace {

using namespace sevenz;
using Kind = PieceRun::Kind;
constexpr std::size_t kib = 1024;

std::vector<std::uint8_t> as_bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::uint8_t> decode_stream(const std::vector<std::uint8_t>& packed, std::size_t size) {
    lzma_options_lzma opt{};
    lzma_lzma_preset(&opt, 0);
    opt.dict_size = dict_size;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    LzmaStream s;
    EXPECT_EQ(lzma_raw_decoder(s.get(), filters), LZMA_OK);
    std::vector<std::uint8_t> out(size + 1);
    s->next_in = packed.data();
    s->avail_in = packed.size();
    s->next_out = out.data();
    s->avail_out = out.size();
    EXPECT_EQ(lzma_code(s.get(), LZMA_FINISH), LZMA_STREAM_END);
    out.resize(out.size() - s->avail_out);
    return out;
}

// Every run kind, with history from within the chunk and from the chunk before; each byte
// the coder says it is done with is overwritten at once with bytes that the runs after it
// would match, so that a coder still reading there writes a stream that decodes wrongly.
TEST(ChunkRelease, CoderReadsNothingItSaidItWasDoneWith) {
    const auto before = as_bytes(text_bytes(768 * kib, 1));
    // Text, random data, a repeat of both reaching into the chunk before, packed-looking data.
    std::vector<std::uint8_t> data = as_bytes(text_bytes(1024 * kib, 2));
    const auto noise = as_bytes(random_bytes(128 * kib, 3));
    data.insert(data.end(), noise.begin(), noise.end());
    data.insert(data.end(), before.begin(), before.end());
    data.insert(data.end(), noise.begin(), noise.end());
    const auto packed_like = as_bytes(random_bytes(256 * kib, 4));
    data.insert(data.end(), packed_like.begin(), packed_like.end());
    const std::size_t a = 1024 * kib, b = a + 128 * kib, c = b + 768 * kib + 128 * kib, end = data.size();
    const std::vector<PieceRun> runs = {
        {Kind::normal, 0, a, 512 * kib},
        {Kind::stored, a, b, a + 512 * kib},
        {Kind::repeat, b, c, b + before.size()},
        {Kind::fast, c, end, fast_window},
    };

    auto first = encode_lzma2_piece({}, before, std::vector<PieceRun>{{Kind::normal, 0, before.size(), 0}});
    ASSERT_TRUE(first);
    const auto original_before = before;
    const auto original = data;
    auto scratch_before = before;
    std::size_t low = 0;
    int before_reports = 0;
    PieceProgress progress;
    progress.before_done = [&] {
        ++before_reports;
        for (std::size_t i = 0; i < scratch_before.size(); ++i) scratch_before[i] = noise[i % noise.size()];
    };
    progress.done_below = [&](std::size_t offset) {
        ASSERT_GE(offset, low);
        ASSERT_LE(offset, data.size());
        for (std::size_t i = low; i < offset; ++i) data[i] = original_before[i % original_before.size()];
        low = offset;
    };
    auto second = encode_lzma2_piece(scratch_before, data, runs, progress);
    ASSERT_TRUE(second) << second.error().fault;
    EXPECT_EQ(before_reports, 1);
    EXPECT_EQ(low, data.size());

    std::vector<std::uint8_t> stream = *first;
    stream.insert(stream.end(), second->begin(), second->end());
    stream.push_back(0x00);
    auto expected = original_before;
    expected.insert(expected.end(), original.begin(), original.end());
    EXPECT_TRUE(decode_stream(stream, expected.size()) == expected);
}

TEST(ChunkRelease, BytesGoOnlyBelowBothMarks) {
    auto budget = std::make_shared<ChunkBudget>(64u << 20);
    constexpr std::size_t size = 4u << 20;
    StreamChunk chunk(size, budget);
    const auto bytes = as_bytes(random_bytes(size, 5));
    budget->take(size);
    chunk.append(bytes);

    chunk.own_done_below(3u << 20);  // the next job may still read all of it
    EXPECT_EQ(budget->resident(), size);
    chunk.next_done_below((1u << 20) + 100);
    EXPECT_EQ(budget->resident(), size - (1u << 20));
    EXPECT_TRUE(std::equal(bytes.begin() + (1 << 20), bytes.end(), chunk.bytes().begin() + (1 << 20)));
    chunk.next_done_below(size);
    EXPECT_EQ(budget->resident(), size - (3u << 20));
    EXPECT_TRUE(std::equal(bytes.begin() + (3 << 20), bytes.end(), chunk.bytes().begin() + (3 << 20)));
    chunk.own_done_below(size);
    EXPECT_EQ(budget->resident(), 0u);
}

// The reader waits for room only while a job is left that can make it.
TEST(ChunkRelease, ReaderGoesOnWhenRoomIsMadeOrNoJobIsLeft) {
    for (const bool job_ends : {false, true}) {
        SCOPED_TRACE(job_ends);
        auto budget = std::make_shared<ChunkBudget>(100);
        budget->job_started();
        budget->take(80);
        std::atomic<bool> took = false;
        std::thread reader([&] {
            budget->take(40);
            took = true;
        });
        if (job_ends)
            budget->job_ended();
        else
            budget->give_back(30);
        reader.join();
        EXPECT_TRUE(took);
        EXPECT_EQ(budget->resident(), job_ends ? 120u : 90u);
    }
}

}  // namespace
}  // namespace archive_test
