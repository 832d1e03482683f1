#include "archive/chunk_sizes.h"

#include <algorithm>

#include "archive/piece_planner.h"

namespace sevenz {

namespace {

// The planner looks at whole slices; a chunk that another may follow must end on one, as
// the coders' runs start at whole slices.
std::uint64_t whole_slices(std::uint64_t n) {
    const std::uint64_t slice = slice_size;
    return std::max(slice, (n + slice / 2) / slice * slice);
}
std::uint64_t slices_up(std::uint64_t n) {
    const std::uint64_t slice = slice_size;
    return (n + slice - 1) / slice * slice;
}

}  // namespace

ChunkSizes::ChunkSizes(std::size_t chunk_size, unsigned threads, std::uint64_t expected) : chunk_size_(chunk_size) {
    const std::uint64_t c = chunk_size;
    if (threads < 2 || expected == 0 || c < 2 * slice_size) return;
    // Whole rounds of chunks: the last one gets what the full chunks before it leave.
    const std::uint64_t chunks = (expected + c - 1) / c;
    const std::uint64_t rounds = (chunks + threads - 1) / threads;
    full_ = (rounds - 1) * threads;
    std::uint64_t rest = expected - full_ * c;  // 0 < rest <= threads * c
    // Shares below a sixteenth of a chunk are not worth a thread: the coder's start and
    // its history would cost about what the share saves.
    const std::uint64_t min_share = c / 16;
    // So is a sliver after whole rounds, which one coder would take alone, history and
    // all, while the others wait: it goes to the round before, whose chunks grow by a
    // little.
    if (rest < min_share && full_ >= threads) {
        full_ -= threads;
        rest += threads * c;
    }
    const unsigned shares = static_cast<unsigned>(std::clamp<std::uint64_t>(rest / min_share, 1, threads));
    if (shares == 1) return;
    // In whole slices, none much longer than a chunk.
    const std::uint64_t most = c + min_share;
    std::uint64_t given = 0;
    const auto share = [&](std::uint64_t n) {
        last_.push_back(static_cast<std::size_t>(std::min(most, whole_slices(n))));
        given += last_.back();
    };
    // After whole rounds the coders come to the last one out of step, by up to a chunk's
    // time: the rest goes in up to three rounds of shares, each round's half as long as the
    // round's before (none below min_share), so that the coder free first takes on more and
    // the last ones are short. Each share costs a fresh coder state (a few KiB of the
    // archive) and a history in proportion; two rounds left text as much out of step as one.
    const auto unit_of = [&](unsigned steps) { return rest / (((1u << steps) - 1) * threads); };
    unsigned steps = 3;
    while (steps > 1 && unit_of(steps) < min_share) --steps;
    if (full_ > 0 && steps > 1) {
        const std::uint64_t unit = unit_of(steps);
        for (unsigned r = steps; r-- > 0;)
            for (unsigned i = 0; i < threads; ++i)
                if (r > 0 || i + 1 < threads) share(unit << r);
    } else {
        // Every chunk but the block's first also takes in its history, which costs its coder
        // about half as much as its own bytes: a first chunk in this round is made that much
        // longer than the others.
        std::uint64_t first = rest / shares;
        if (full_ == 0) {
            const std::uint64_t history = std::min<std::uint64_t>(chunk_history_for(first), first);
            first = std::min(c, (rest + (shares - 1) * history / 2) / shares);
        }
        const std::uint64_t other = (rest - first) / (shares - 1);
        for (unsigned i = 1; i < shares; ++i) share(i == 1 ? first : other);
    }
    // The last share takes whatever is left, with room for at least a chunk in whole
    // slices: should the stream turn out longer than expected, the chunk after this one
    // starts on a slice too.
    last_.push_back(static_cast<std::size_t>(std::max(c, slices_up(rest - std::min(rest, given)))));
}

std::size_t ChunkSizes::next() {
    const std::uint64_t i = given_++;
    if (i < full_ || i - full_ >= last_.size()) return chunk_size_;
    return last_[static_cast<std::size_t>(i - full_)];
}

void ChunkSizes::pass_over() {
    if (given_ > 0) --given_;
}

}  // namespace sevenz
