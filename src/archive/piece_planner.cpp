#include "archive/piece_planner.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "archive/format.h"

namespace sevenz {

namespace {

// Stretches that are already compressed are found per 64 KiB slice by the order-0 entropy
// of its bytes: such data sits near 8 bits per byte, text and code far below. The full
// coder would spend most of its time on bytes it cannot shrink.
constexpr std::size_t slice_size = 64 * 1024;
constexpr double packed_entropy = 7.2;
// Below this, packed data still has some slack (images with stored parts, say) that the
// fast coder's literal coding takes; above it only repeats can gain.
constexpr double stored_entropy = 7.95;
// Slices from this entropy on are indexed for repeats: a packed file's first and last
// slice share it with whatever lies beside it.
constexpr double indexed_entropy = 6.5;
// A slice repeats earlier data when this share of its anchors was seen before.
constexpr double repeated_share = 0.01;
// Shorter stretches of packed data amid text are not worth a run of their own.
constexpr std::size_t min_run_slices = 4;
// A coded run that follows other runs gets this much history at least (no reset needed,
// and cheap to load), and a normal one no more than this: what precedes it is of the
// other kind.
constexpr std::size_t min_history = 4 * 1024;
constexpr std::size_t inner_normal_history = 256 * 1024;
// Matches may begin a little before the anchor that found them.
constexpr std::size_t reach_margin = 64 * 1024;

using Kind = PieceRun::Kind;

double entropy(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4096) return 0.0;
    std::array<std::uint32_t, 256> count{};
    for (auto b : bytes) ++count[b];
    const double n = static_cast<double>(bytes.size());
    double h = 0;
    for (auto c : count)
        if (c != 0) {
            const double p = c / n;
            h -= p * std::log2(p);
        }
    return h;
}

// A fixed pseudo-random value per byte (splitmix64 of the byte).
constexpr std::uint64_t gear_of(std::uint64_t b) {
    std::uint64_t z = b + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr auto gear_table = [] {
    std::array<std::uint64_t, 256> t{};
    for (std::size_t i = 0; i < 256; ++i) t[i] = gear_of(i);
    return t;
}();

}  // namespace

// Repeats are spotted by fingerprints taken at content-defined anchors (a rolling hash of
// the last 64 bytes with its low 6 bits zero, so one anchor per 64 bytes on average and the
// same anchors in every copy of the same bytes). Each fingerprint keeps the stream offset
// where it was last seen, in a table where a collision simply overwrites.
class PiecePlanner::RepeatIndex {
public:
    struct Seen {
        double share = 0;          // of the slice's anchors found in the window
        std::uint64_t oldest = 0;  // stream offset of the oldest of them
    };

    RepeatIndex() : slots_(std::size_t{1} << bits) {}

    // Looks the slice at stream offset at up against [window, at) and records it.
    Seen look_up_and_record(std::span<const std::uint8_t> bytes, std::uint64_t at, std::uint64_t window) {
        std::uint64_t h = 0;
        std::size_t anchors = 0, seen = 0;
        Seen out{0, at};
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            h = (h << 1) + gear_table[bytes[i]];
            if ((h & 0x3F) != 0 || i < 64) continue;
            ++anchors;
            Slot& s = slots_[(h >> 6) & ((std::size_t{1} << bits) - 1)];
            const std::uint64_t pos = at + i;
            if (s.hash == h && s.pos >= window && s.pos < at) {
                ++seen;
                out.oldest = std::min(out.oldest, s.pos);
            }
            s = {h, pos};
        }
        out.share = anchors == 0 ? 0.0 : static_cast<double>(seen) / static_cast<double>(anchors);
        return out;
    }

private:
    static constexpr unsigned bits = 18;  // 256 Ki anchors: a dictionary's worth of packed data
    struct Slot {
        std::uint64_t hash = 0, pos = 0;
    };
    std::vector<Slot> slots_;
};

PiecePlanner::PiecePlanner() : repeats_(std::make_unique<RepeatIndex>()) {}
PiecePlanner::~PiecePlanner() = default;

std::vector<PieceRun> PiecePlanner::plan(std::span<const std::uint8_t> data, std::size_t before_size, bool continues) {
    if (!continues) {
        reset_at_ = pos_;
        before_size = 0;
    }
    struct Slice {
        Kind kind;
        std::uint64_t oldest;  // oldest repeated data it needs
    };
    std::vector<Slice> slices;
    for (std::size_t at = 0; at < data.size(); at += slice_size) {
        const auto slice = data.subspan(at, std::min(slice_size, data.size() - at));
        const std::uint64_t where = pos_ + at;
        const double h = entropy(slice);
        if (h < indexed_entropy) {
            slices.push_back({Kind::normal, where});
            continue;
        }
        // Only what the decoder's dictionary still holds can be matched.
        const std::uint64_t window = std::max<std::uint64_t>(
            {reset_at_, pos_ - std::min<std::uint64_t>(pos_, before_size),
             where > dict_size - reach_margin ? where - (dict_size - reach_margin) : 0});
        const auto seen = repeats_->look_up_and_record(slice, where, window);
        if (h < packed_entropy) {
            slices.push_back({Kind::normal, where});
            continue;
        }
        const bool repeated = seen.share >= repeated_share;
        slices.push_back({repeated || h < stored_entropy ? Kind::fast : Kind::stored, repeated ? seen.oldest : where});
    }
    // Short stretches of packed data amid text are coded with it. Inside a packed
    // stretch, short stored runs next to fast ones are coded fast too, so that the fast
    // coder (and the history it loads) is not restarted for every slice.
    const auto is_packed = [&](std::size_t i) { return slices[i].kind != Kind::normal; };
    for (std::size_t i = 0; i < slices.size();) {
        std::size_t j = i;
        while (j < slices.size() && is_packed(j) == is_packed(i)) ++j;
        if (is_packed(i) && j - i < min_run_slices)
            for (std::size_t k = i; k < j; ++k) slices[k].kind = Kind::normal;
        i = j;
    }
    for (std::size_t i = 0; i < slices.size();) {
        std::size_t j = i;
        while (j < slices.size() && slices[j].kind == slices[i].kind) ++j;
        const bool fast_beside = (i > 0 && slices[i - 1].kind == Kind::fast) || (j < slices.size() && slices[j].kind == Kind::fast);
        if (slices[i].kind == Kind::stored && j - i < min_run_slices && fast_beside)
            for (std::size_t k = i; k < j; ++k) slices[k].kind = Kind::fast;
        i = j;
    }
    struct Span {
        Kind kind;
        std::size_t begin, end;  // in slices
        std::uint64_t oldest;
    };
    std::vector<Span> spans;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        if (!spans.empty() && spans.back().kind == slices[i].kind) {
            spans.back().end = i + 1;
            spans.back().oldest = std::min(spans.back().oldest, slices[i].oldest);
        } else {
            spans.push_back({slices[i].kind, i, i + 1, slices[i].oldest});
        }
    }
    std::vector<PieceRun> runs;
    for (const Span& s : spans) {
        PieceRun r{s.kind, s.begin * slice_size, std::min(s.end * slice_size, data.size()), 0};
        const std::uint64_t start = pos_ + r.begin;
        // What the decoder holds at the run's start, as far as the chunk before is at hand.
        const std::size_t available = static_cast<std::size_t>(
            std::min<std::uint64_t>({start - reset_at_, r.begin + before_size, dict_size}));
        if (r.kind == Kind::stored) {
            r.history = available;
        } else if (available > 0) {
            std::size_t want = 0;
            if (r.kind == Kind::normal)
                want = runs.empty() ? chunk_history_size : inner_normal_history;
            else if (s.oldest < start)
                want = static_cast<std::size_t>(std::min<std::uint64_t>(start - s.oldest + reach_margin, dict_size));
            r.history = std::min(available, std::max(want, min_history));
        }
        runs.push_back(r);
    }
    pos_ += data.size();
    return runs;
}

}  // namespace sevenz
