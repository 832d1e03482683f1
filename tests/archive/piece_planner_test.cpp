// Where the writer resets the dictionary: each reset costs what the data after it could
// have matched before it, so resets go where little is lost, within bounds that keep the
// pieces right for a parallel reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>

#include "archive/piece_planner.h"
#include "archive_fixture.h"

namespace archive_test {
namespace {

constexpr std::size_t mib = 1u << 20;
using Kind = sevenz::PieceRun::Kind;

struct Chunk {
    enum class What { text, noise, noise_twice, zeros } what;
    std::uint32_t seed;
};

std::string bytes_of(const Chunk& c) {
    switch (c.what) {
        case Chunk::What::text: return text_bytes(mib, c.seed);
        case Chunk::What::noise: return random_bytes(mib, c.seed);
        case Chunk::What::noise_twice: return random_bytes(mib / 2, c.seed) + random_bytes(mib / 2, c.seed);
        case Chunk::What::zeros: return std::string(mib, '\0');
    }
    return {};
}

struct ResetCase {
    const char* name;
    std::vector<Chunk> chunks;       // of 1 MiB each
    std::vector<double> resets_mib;  // stream offsets of the resets after the start
    friend void PrintTo(const ResetCase& c, std::ostream* os) { *os << c.name; }
};

class ResetPlacement : public testing::TestWithParam<ResetCase> {};

// Pieces of usually 1.5 MiB: a reset after 1.5 MiB at the earliest, after 3 MiB at the latest.
TEST_P(ResetPlacement, GoesWhereLittleIsLost) {
    const ResetCase& c = GetParam();
    sevenz::PiecePlanner planner(mib / 2 * 3);
    std::vector<double> resets;
    std::vector<std::vector<sevenz::PieceRun>> plans;
    std::string before;
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
        const Chunk& k = c.chunks[i];
        const std::string data = bytes_of(k);
        const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
        auto runs = planner.plan(bytes, before.size(), i > 0);
        for (const auto& r : runs) {
            const std::size_t at = i * mib + r.begin;
            if (r.history == 0 && at > 0) resets.push_back(static_cast<double>(at) / mib);
        }
        plans.push_back(std::move(runs));
        before = data;
    }
    EXPECT_EQ(resets, c.resets_mib);
    // The second copy of noise is coded against the first, not stored.
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
        if (c.chunks[i].what != Chunk::What::noise_twice) continue;
        const auto copy = std::find_if(plans[i].begin(), plans[i].end(), [](const auto& r) { return r.end > mib / 2; });
        ASSERT_NE(copy, plans[i].end());
        EXPECT_EQ(copy->kind, Kind::repeat) << "chunk " << i;
        EXPECT_GE(copy->history, copy->begin) << "chunk " << i;
    }
}

constexpr Chunk text(std::uint32_t seed) { return {Chunk::What::text, seed}; }
constexpr Chunk noise(std::uint32_t seed) { return {Chunk::What::noise, seed}; }
constexpr Chunk noise_twice(std::uint32_t seed) { return {Chunk::What::noise_twice, seed}; }
constexpr Chunk zeros() { return {Chunk::What::zeros, 0}; }

INSTANTIATE_TEST_SUITE_P(
    Streams, ResetPlacement,
    testing::Values(
        // Nothing before can help packed data: resets as early as allowed.
        ResetCase{"packed_data", {noise(1), noise(2), noise(3), noise(4), noise(5), noise(6)}, {1.5, 3.0, 4.5}},
        // Text always loses its context: resets as late as allowed.
        ResetCase{"text", {text(1), text(2), text(3), text(4), text(5), text(6), text(7)}, {3.0, 6.0}},
        // A copy must stay with its source: the reset waits until after it.
        ResetCase{"repeat_kept_with_its_source", {noise(1), noise_twice(2), noise(3), noise(4)}, {2.0, 3.5}},
        // A run of one byte decodes fast as a stream, and every reset makes its coder learn
        // anew: none within it, however long; the data after it starts a piece of its own.
        ResetCase{"run_of_one_byte", {zeros(), zeros(), zeros(), zeros(), zeros(), zeros(), zeros(), text(1)}, {7.0}},
        // Text before the run keeps its piece within the bound.
        ResetCase{"run_after_text",
                  {text(1), text(2), zeros(), zeros(), zeros(), zeros(), zeros(), text(3), text(4), text(5), text(6)},
                  {3.0, 7.0, 10.0}}),
    [](const auto& info) { return std::string(info.param.name); });


// Which coder each stretch of one chunk gets, as (kind, length in KiB) from its start.
struct KindCase {
    const char* name;
    std::vector<std::pair<char, std::size_t>> parts;  // t: text, z: zeros, r: random; KiB
    std::vector<std::pair<Kind, std::size_t>> runs;   // KiB
    friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
};

class RunKinds : public testing::TestWithParam<KindCase> {};

TEST_P(RunKinds, FollowTheData) {
    const KindCase& c = GetParam();
    std::string data;
    for (const auto& [what, kib] : c.parts) {
        const std::size_t n = kib * 1024;
        data += what == 't' ? text_bytes(n, 5) : what == 'r' ? random_bytes(n, 6) : std::string(n, '\0');
    }
    sevenz::PiecePlanner planner(16 * mib);
    const auto runs = planner.plan(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), 0, false);
    std::vector<std::pair<Kind, std::size_t>> got;
    for (const auto& r : runs) got.emplace_back(r.kind, (r.end - r.begin) / 1024);
    EXPECT_EQ(got, c.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, RunKinds,
    testing::Values(
        // A sparse file or disk image: the full coder's search finds nothing better than
        // the longest match, which the fast coder takes at once.
        KindCase{"zeros", {{'z', 1024}}, {{Kind::same, 1024}}},
        KindCase{"zeros_then_one_other_byte", {{'z', 1023}, {'r', 1}}, {{Kind::fast, 1024}}},
        KindCase{"zeros_amid_text", {{'t', 512}, {'z', 512}, {'t', 512}},
                 {{Kind::normal, 512}, {Kind::fast, 512}, {Kind::normal, 512}}},
        // Too short to be worth a coder of its own: coded with the text around it.
        KindCase{"short_zeros_amid_text", {{'t', 512}, {'z', 128}, {'t', 512}}, {{Kind::normal, 1152}}},
        KindCase{"zeros_then_random", {{'z', 512}, {'r', 512}}, {{Kind::fast, 512}, {Kind::stored, 512}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace archive_test
