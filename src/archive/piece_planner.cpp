#include "archive/piece_planner.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "archive/format.h"
#include "archive/gear_hash.h"

namespace sevenz {

namespace {

// Stretches that are already compressed are found per slice by the order-0 entropy of its
// bytes: such data sits near 8 bits per byte, text and code far below. The full coder
// would spend most of its time on bytes it cannot shrink.
constexpr double packed_entropy = 7.2;
// Random bytes give about 7.997 over a slice. Packed data below this still has some slack
// that the fast coder takes (archive members' headers and names, stored parts); above it
// only repeats can gain.
constexpr double stored_entropy = 7.995;
// Below this a slice is mostly one byte repeated (a sparse file, a disk image, padding):
// the fast coder codes it as the longest matches there are, at a fraction of the cost of
// the full coder's search, which finds nothing better in it.
constexpr double run_entropy = 1.0;
// Slices from this entropy on are indexed for repeats: a packed file's first and last
// slice share it with whatever lies beside it.
constexpr double indexed_entropy = 6.5;
// Shorter stretches of packed data amid text are not worth a run of their own.
constexpr std::size_t min_run_slices = 4;
// A coded run that follows other runs gets this much history at least (no reset needed,
// and cheap to load), and a normal one no more than this: what precedes it is of the
// other kind.
constexpr std::size_t min_history = 4 * 1024;
constexpr std::size_t inner_normal_history = 256 * 1024;
// Matches may begin a little before the anchor that found them.
constexpr std::size_t reach_margin = 64 * 1024;
// Slices in the coder's reach.
constexpr std::size_t window_slices = search_window / slice_size;
// A dictionary reset costs what the data after it would have matched before it: repeats
// of packed data cost their whole size, text a little of each text slice in the window.
// In those units, a place costing at most free_reset is taken at once; a repeated slice
// cut from its source costs repeat_reset.
constexpr std::uint64_t free_reset = 8;
constexpr std::uint64_t repeat_reset = 128;

using Kind = PieceRun::Kind;

// Bits per byte of the order-0 entropy; slices too short to tell count as text.
double entropy(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4096) return (packed_entropy + run_entropy) / 2;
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

}  // namespace

// Repeats are spotted by fingerprints taken at content-defined anchors (a rolling hash of
// the last 64 bytes with its low 6 bits zero, so one anchor per 64 bytes on average and the
// same anchors in every copy of the same bytes). Each fingerprint keeps the stream offset
// where it was last seen, in a table where a collision simply overwrites.
class PiecePlanner::RepeatIndex {
public:
    struct Seen {
        std::size_t count = 0;     // of the slice's anchors found in the window
        std::uint64_t oldest = 0;  // stream offset of the oldest of them
    };

    RepeatIndex() : slots_(std::size_t{1} << bits) {}

    // Looks the slice at stream offset at up against [window, at) and records it.
    Seen look_up_and_record(std::span<const std::uint8_t> bytes, std::uint64_t at, std::uint64_t window) {
        std::uint64_t h = 0;
        Seen out{0, at};
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            h = (h << 1) + gear_table[bytes[i]];
            if ((h & 0x3F) != 0 || i < 64) continue;
            Slot& s = slots_[(h >> 6) & ((std::size_t{1} << bits) - 1)];
            const std::uint64_t pos = at + i;
            if (s.hash == h && s.pos >= window && s.pos < at) {
                ++out.count;
                out.oldest = std::min(out.oldest, s.pos);
            }
            s = {h, pos};
        }
        return out;
    }

private:
    static constexpr unsigned bits = 18;  // 256 Ki anchors: a dictionary's worth of packed data
    struct Slot {
        std::uint64_t hash = 0, pos = 0;
    };
    std::vector<Slot> slots_;
};

PiecePlanner::PiecePlanner(std::size_t piece_size)
    : repeats_(std::make_unique<RepeatIndex>()), piece_size_(std::max(piece_size, 4 * slice_size)) {}
PiecePlanner::~PiecePlanner() = default;

void PiecePlanner::note_recent(bool text) {
    recent_text_.push_back(text);
    if (recent_text_.size() > window_slices) recent_text_.pop_front();
}

// Pieces between once and twice the usual size: enough of them for the reader's threads,
// none too long for it to decode on a thread of its own.
std::uint64_t PiecePlanner::max_piece() const { return std::min<std::uint64_t>(2 * piece_size_, max_parallel_piece); }

std::optional<std::size_t> PiecePlanner::choose_reset(const std::vector<bool>& text,
                                                      const std::vector<std::uint64_t>& repeats_from) const {
    const std::uint64_t max_piece = this->max_piece();
    const std::uint64_t min_piece = std::min<std::uint64_t>(piece_size_, max_piece / 2);
    const std::size_t n = text.size();
    // Text slices among the window before each slice: the recent ones of earlier chunks,
    // then this chunk's.
    std::vector<std::uint32_t> text_prefix{0};
    text_prefix.reserve(recent_text_.size() + n + 1);
    for (bool t : recent_text_) text_prefix.push_back(text_prefix.back() + t);
    for (bool t : text) text_prefix.push_back(text_prefix.back() + t);
    const std::size_t offset = recent_text_.size();
    std::optional<std::size_t> best;
    std::uint64_t best_cost = UINT64_MAX;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t point = pos_ + i * slice_size;
        const std::uint64_t since = point - reset_at_;
        if (since < min_piece) continue;
        if (since > max_piece) {
            // Past the bound without a place (a chunk shorter than a slice, say): here.
            if (!best) best = i;
            break;
        }
        const std::size_t end = offset + i, begin = end > window_slices ? end - window_slices : 0;
        std::uint64_t cost = text_prefix[end] - text_prefix[begin];
        for (std::size_t j = i; j < std::min(n, i + window_slices); ++j)
            if (repeats_from[j] < point) cost += repeat_reset;
        if (cost <= free_reset) return i;
        if (cost < best_cost) {
            best = i;
            best_cost = cost;
        }
    }
    // No cheap place: the reset waits for the next chunk unless the piece would grow too long.
    if (pos_ + n * slice_size - reset_at_ > max_piece) return best;
    return std::nullopt;
}

// What each slice looks like: its entropy, whether it is text, and where the data it
// repeats begins (UINT64_MAX: no repeat within the coder's reach).
struct PiecePlanner::Survey {
    std::vector<double> entropies;
    std::vector<bool> text;
    std::vector<std::uint64_t> repeats_from;
};

struct PiecePlanner::Slice {
    Kind kind;
    std::uint64_t oldest;    // oldest repeated data it needs
    std::uint64_t reset_at;  // the last reset at or before its start
};

namespace {

// Short stretches go with their neighbours, so that coders are not restarted (and their
// history loaded again) for every slice: packed data amid text is coded with the text,
// short fast or stored stretches between repeats with the repeats, and short stored
// stretches beside fast ones fast.
template <class Slice>
void absorb_short_stretches(std::vector<Slice>& slices) {
    const auto absorb = [&](auto is_short_kind, auto takes) {
        for (std::size_t i = 0; i < slices.size();) {
            std::size_t j = i;
            while (j < slices.size() && is_short_kind(slices[j].kind) == is_short_kind(slices[i].kind)) ++j;
            const bool before = i > 0 && takes(slices[i - 1].kind), after = j < slices.size() && takes(slices[j].kind);
            if (is_short_kind(slices[i].kind) && j - i < min_run_slices && (before || after)) {
                const Kind into = before ? slices[i - 1].kind : slices[j].kind;
                for (std::size_t k = i; k < j; ++k) slices[k].kind = into;
            }
            i = j;
        }
    };
    absorb([](Kind k) { return k != Kind::normal; }, [](Kind k) { return k == Kind::normal; });
    absorb([](Kind k) { return k == Kind::fast || k == Kind::stored; }, [](Kind k) { return k == Kind::repeat; });
    absorb([](Kind k) { return k == Kind::stored; }, [](Kind k) { return k == Kind::fast; });
}

}  // namespace

std::vector<PieceRun> PiecePlanner::plan(std::span<const std::uint8_t> data, std::size_t before_size, bool continues) {
    if (!data.empty() && std::all_of(data.begin(), data.end(), [first = data[0]](std::uint8_t b) { return b == first; }))
        return plan_same(data.size(), before_size, continues);
    if (!continues) {
        reset_at_ = pos_;
        before_size = 0;
        recent_text_.clear();
    }
    only_runs_ = false;
    const Survey survey = survey_slices(data, before_size);
    const std::optional<std::size_t> reset =
        continues ? choose_reset(survey.text, survey.repeats_from) : std::nullopt;
    std::vector<Slice> slices = slice_kinds(survey, reset);
    absorb_short_stretches(slices);
    std::vector<PieceRun> runs = runs_with_history(slices, data.size(), before_size);
    pos_ += data.size();
    return runs;
}

std::vector<PieceRun> PiecePlanner::plan_same(std::size_t size, std::size_t before_size, bool continues) {
    // A piece of nothing but runs has no bound: the reader decodes an overlong piece as a
    // stream of its own, which for runs is fast, and every reset would make the coder
    // learn anew. Other data before the run keeps the piece's bound.
    if (!continues || (!only_runs_ && pos_ + size - reset_at_ > max_piece())) {
        reset_at_ = pos_;
        recent_text_.clear();
        only_runs_ = true;
    }
    for (std::size_t at = 0; at < size; at += slice_size) note_recent(false);
    const std::uint64_t since = pos_ - reset_at_;
    PieceRun run{Kind::same, 0, size, static_cast<std::size_t>(std::min<std::uint64_t>({since, before_size, dict_size})),
                 since};
    pos_ += size;
    return {run};
}

PiecePlanner::Survey PiecePlanner::survey_slices(std::span<const std::uint8_t> data, std::size_t before_size) {
    const std::size_t count = (data.size() + slice_size - 1) / slice_size;
    Survey survey{std::vector<double>(count), std::vector<bool>(count), std::vector<std::uint64_t>(count, UINT64_MAX)};
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = i * slice_size;
        const auto slice = data.subspan(at, std::min(slice_size, data.size() - at));
        const std::uint64_t where = pos_ + at;
        const double entropy_here = survey.entropies[i] = entropy(slice);
        // Runs of one byte go to the fast coder with packed data; like it, they lose
        // nothing at a dictionary reset.
        survey.text[i] = entropy_here < packed_entropy && entropy_here >= run_entropy;
        if (entropy_here < indexed_entropy) continue;
        // Only what the coder still sees can be matched.
        const std::uint64_t window = std::max<std::uint64_t>(
            {reset_at_, pos_ - std::min<std::uint64_t>(pos_, before_size),
             where > search_window - reach_margin ? where - (search_window - reach_margin) : 0});
        const auto seen = repeats_->look_up_and_record(slice, where, window);
        // One anchor is a repeat of 64 bytes or more, and repeats come in runs: even a few
        // of them found pay for the coder that looks back that far.
        if (!survey.text[i] && seen.count > 0) survey.repeats_from[i] = seen.oldest;
    }
    return survey;
}

std::vector<PiecePlanner::Slice> PiecePlanner::slice_kinds(const Survey& survey, std::optional<std::size_t> reset) {
    const std::size_t count = survey.text.size();
    std::vector<Slice> slices;
    slices.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t where = pos_ + i * slice_size;
        if (reset && *reset == i) reset_at_ = where;
        Kind kind = Kind::normal;
        std::uint64_t oldest = where;
        if (!survey.text[i]) {
            // Repeats of data before the last reset are gone from the dictionary.
            const bool repeated = survey.repeats_from[i] != UINT64_MAX && survey.repeats_from[i] >= reset_at_;
            kind = repeated ? Kind::repeat : survey.entropies[i] < stored_entropy ? Kind::fast : Kind::stored;
            if (repeated) oldest = survey.repeats_from[i];
        }
        slices.push_back({kind, oldest, reset_at_});
        note_recent(survey.text[i]);
    }
    return slices;
}

std::vector<PieceRun> PiecePlanner::runs_with_history(const std::vector<Slice>& slices, std::size_t size,
                                                      std::size_t before_size) const {
    struct Span {
        Kind kind;
        std::size_t begin, end;  // in slices
        std::uint64_t oldest;
        std::uint64_t reset_at;
    };
    std::vector<Span> spans;
    for (std::size_t i = 0; i < slices.size(); ++i) {
        if (!spans.empty() && spans.back().kind == slices[i].kind && spans.back().reset_at == slices[i].reset_at) {
            spans.back().end = i + 1;
            spans.back().oldest = std::min(spans.back().oldest, slices[i].oldest);
        } else {
            spans.push_back({slices[i].kind, i, i + 1, slices[i].oldest, slices[i].reset_at});
        }
    }
    std::vector<PieceRun> runs;
    for (const Span& s : spans) {
        PieceRun r{s.kind, s.begin * slice_size, std::min(s.end * slice_size, size), 0};
        const std::uint64_t start = pos_ + r.begin;
        r.since_reset = start - s.reset_at;
        // What the decoder holds at the run's start, as far as the chunk before is at hand.
        const std::size_t available = static_cast<std::size_t>(
            std::min<std::uint64_t>({start - s.reset_at, r.begin + before_size, dict_size}));
        if (r.kind == Kind::stored) {
            r.history = available;
        } else if (available > 0) {
            std::size_t want = 0;
            if (r.kind == Kind::normal)
                want = runs.empty() ? chunk_history_for(size) : inner_normal_history;
            else if (r.kind == Kind::fast)
                want = fast_window;
            else if (s.oldest < start)
                want = static_cast<std::size_t>(std::min<std::uint64_t>(start - s.oldest + reach_margin, search_window));
            r.history = std::min(available, std::max(want, min_history));
        }
        runs.push_back(r);
    }
    return runs;
}

}  // namespace sevenz
