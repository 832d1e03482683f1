#include "archive/lzma_codec.h"

#include <algorithm>
#include <array>

#include "archive/effort.h"
#include "archive/format.h"
#include "archive/lzma2_chunk.h"
#include "archive/repeat_coder.h"

namespace sevenz {

namespace {

using Kind = PieceRun::Kind;

lzma_options_lzma options_for(Kind kind, CoderEffort effort = CoderEffort::full) {
    lzma_options_lzma opt{};
    // Normal: the preset-6 coder (normal mode, bt4) with nice length 96, which codes text
    // about 0.6 % smaller than 64 for a few percent more time: the peer's level-5 size
    // needs it once the data is cut into pieces. Repeat (coded by our own coder, see
    // repeat_coder.h, unless a run starts out of step with the positions): preset 6 on hash
    // chains, which find the long matches of repeated packed data as well and cost far less
    // on the bytes between them. Fast: preset 0 (hash chains of depth 4), for packed data where
    // only literal coding and nearby matches gain; looking back only a short way keeps its
    // tables in the processor's cache, which on such data makes it several times faster.
    // Hash chains with 4-byte hashes (preset 0's 3-byte ones code a stream of images and
    // jar files about 3 % larger).
    lzma_lzma_preset(&opt, kind == Kind::fast ? 0 : 6);
    // Light effort: nice length 32, whose automatic search depth is 32 too.
    if (kind == Kind::normal) opt.nice_len = effort == CoderEffort::full ? 96 : 32;
    if (kind != Kind::normal) opt.mf = LZMA_MF_HC4;
    opt.dict_size = kind == Kind::fast ? fast_window : search_window;
    opt.lc = lc;
    opt.lp = lp;
    opt.pb = pb;
    return opt;
}

// Each worker keeps its coders between pieces, so their tables are allocated once: one
// encoder for the coders that search the whole window (normal and repeat runs share it,
// as only one of them runs at a time and each table is as large as the window several
// times over), and one for the fast coder, whose tables are small.
struct ThreadCoders {
    LzmaStream full, fast;
};

// A plain pointer, freed by release_thread_coders (see there).
thread_local ThreadCoders* t_coders = nullptr;

ThreadCoders& thread_coders() {
    if (t_coders == nullptr) t_coders = new ThreadCoders;
    return *t_coders;
}

// Input goes to the coder in steps, so that its caller hears of the bytes taken in while
// the run is still being coded; the output grows as the coder fills it, so that only
// the bytes it wrote are ever touched.
constexpr std::size_t input_step = 1u << 20;
constexpr std::size_t output_step = 256u << 10;

using Consumed = std::function<void(std::size_t taken)>;

std::expected<void, ArchiveError> run_encoder(lzma_stream* s, std::span<const std::uint8_t> data,
                                              std::vector<std::uint8_t>& out, const Consumed& consumed = {}) {
    std::size_t given = 0;
    s->next_in = data.data();
    s->avail_in = 0;
    for (;;) {
        if (s->avail_in == 0 && given < data.size()) {
            s->avail_in = std::min(input_step, data.size() - given);
            given += s->avail_in;
        }
        if (out.capacity() - out.size() < output_step) out.reserve(out.capacity() + out.capacity() / 2 + output_step);
        const std::size_t before = out.size();
        out.resize(before + output_step);
        s->next_out = out.data() + before;
        s->avail_out = output_step;
        // Finishing is asked for only once all input is given; until then the coder keeps
        // what it needs to look ahead, so the stream is the same as from one call.
        const lzma_ret ret = lzma_code(s, given == data.size() ? LZMA_FINISH : LZMA_RUN);
        out.resize(out.size() - s->avail_out);
        if (consumed) consumed(given - s->avail_in);
        if (ret == LZMA_STREAM_END) return {};
        if (ret != LZMA_OK) return std::unexpected(archive_fault(lzma_error_text(ret)));
    }
}

std::expected<void, ArchiveError> encode_run(Kind kind, std::span<const std::uint8_t> history,
                                             std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out,
                                             const std::function<void()>& history_loaded,
                                             const Consumed& consumed) {
    ThreadCoders& encoders = thread_coders();
    lzma_options_lzma opt = options_for(kind, kind == Kind::normal ? choose_effort(data) : CoderEffort::full);
    // With the preceding bytes as preset dictionary the encoder starts without a
    // dictionary reset, and the stream decodes as if it had been coded in one go.
    if (!history.empty()) {
        opt.preset_dict = history.data();
        opt.preset_dict_size = static_cast<std::uint32_t>(history.size());
    }
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream* s = kind == Kind::fast ? encoders.fast.get() : encoders.full.get();
    const lzma_ret ret = lzma_raw_encoder(s, filters);
    if (ret != LZMA_OK) return std::unexpected(archive_fault(lzma_error_text(ret)));
    // The coder has copied its preset dictionary into its own window.
    if (history_loaded) history_loaded();
    const std::size_t start = out.size();
    auto coded = run_encoder(s, data, out, consumed);
    if (!coded) return coded;
    // Drop the end marker; the block's stream gets a single one at its very end.
    if (out.size() == start || out.back() != lzma2::kEndOfStream)
        return std::unexpected(archive_fault("LZMA2 encoder gave no end marker"));
    out.pop_back();
    return {};
}

}  // namespace

void release_thread_coders() {
    delete t_coders;
    t_coders = nullptr;
}

std::string lzma_error_text(lzma_ret ret) {
    switch (ret) {
        case LZMA_MEM_ERROR: return "out of memory";
        case LZMA_MEMLIMIT_ERROR: return "memory limit reached";
        case LZMA_FORMAT_ERROR: return "unknown format";
        case LZMA_OPTIONS_ERROR: return "unsupported coder settings";
        case LZMA_DATA_ERROR: return "corrupt compressed data";
        case LZMA_BUF_ERROR: return "compressed data ends early";
        case LZMA_PROG_ERROR: return "internal coder error";
        default: return "coder error " + std::to_string(static_cast<int>(ret));
    }
}

void append_stored_chunks(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data, bool reset) {
    bool first = reset;
    for (std::size_t at = 0; at < data.size(); at += lzma2::kMaxStoredSize) {
        const std::size_t n = std::min(lzma2::kMaxStoredSize, data.size() - at);
        lzma2::write_stored_header(out, n, first);
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
        first = false;
    }
}

std::expected<std::vector<std::uint8_t>, ArchiveError> encode_lzma2_piece(std::span<const std::uint8_t> before,
                                                                          std::span<const std::uint8_t> data,
                                                                          std::span<const PieceRun> runs,
                                                                          const PieceProgress& progress) {
    // For each run, the lowest byte of the chunk that the runs after it read (their data
    // and their history), and the last run that reads the chunk before.
    std::vector<std::size_t> later_floor(runs.size() + 1, data.size());
    std::size_t last_before_reader = runs.size();
    for (std::size_t i = runs.size(); i-- > 0;) {
        const PieceRun& r = runs[i];
        const bool reads_history = r.kind != Kind::stored;
        const std::size_t lowest = !reads_history ? r.begin : r.history <= r.begin ? r.begin - r.history : 0;
        later_floor[i] = std::min(later_floor[i + 1], lowest);
        if (reads_history && r.history > r.begin && last_before_reader == runs.size()) last_before_reader = i;
    }
    const auto before_done = [&] {
        if (progress.before_done) progress.before_done();
    };
    if (last_before_reader == runs.size()) before_done();

    std::vector<std::uint8_t> out;
    out.reserve(data.size() / 4 + 1024);
    std::vector<std::uint8_t> joined;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const PieceRun& r = runs[i];
        const auto run_data = data.subspan(r.begin, r.end - r.begin);
        const auto done_below = [&](std::size_t taken) {
            if (progress.done_below) progress.done_below(std::min(r.begin + taken, later_floor[i + 1]));
        };
        if (r.kind == Kind::stored) {
            append_stored_chunks(out, run_data, r.history == 0);
            done_below(run_data.size());
            continue;
        }
        if (r.kind == Kind::same) return std::unexpected(archive_fault("a run of one byte is coded in stream order"));
        // The run's history: the bytes just before it in the stream, which may begin in
        // the chunk before this one; a run at the chunk's start takes it from there as it is.
        std::span<const std::uint8_t> history;
        if (r.history <= r.begin) {
            history = data.subspan(r.begin - r.history, r.history);
        } else {
            if (r.history - r.begin > before.size()) return std::unexpected(archive_fault("history beyond the chunk before"));
            if (r.begin == 0) {
                history = before.last(r.history);
            } else {
                joined.assign(before.end() - static_cast<std::ptrdiff_t>(r.history - r.begin), before.end());
                joined.insert(joined.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(r.begin));
                history = joined;
            }
        }
        const auto loaded = [&] {
            if (i == last_before_reader) before_done();
            joined = {};
        };
        if (r.kind == Kind::repeat && r.since_reset % 4 == 0) {
            // Coded by our own coder, which reads the history and the run until it is done.
            auto done = encode_repeats(history, run_data, r.since_reset, out);
            loaded();
            done_below(run_data.size());
            if (!done) return std::unexpected(done.error());
            continue;
        }
        auto done = encode_run(r.kind, history, run_data, out, loaded, done_below);
        if (!done) return std::unexpected(done.error());
    }
    if (progress.done_below) progress.done_below(data.size());
    return out;
}

std::expected<std::vector<std::uint8_t>, ArchiveError> encode_lzma(std::span<const std::uint8_t> data) {
    lzma_options_lzma opt = options_for(Kind::normal);
    opt.ext_flags = 0;  // no end marker: the reader knows the size
    // A window no larger than the data reaches every byte of it, and the match finder's
    // tables shrink with it: the header is coded at the end of a run, while every worker
    // still holds its own full coder.
    opt.dict_size = static_cast<std::uint32_t>(
        std::clamp<std::size_t>(data.size(), LZMA_DICT_SIZE_MIN, static_cast<std::size_t>(opt.dict_size)));
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    LzmaStream s;
    const lzma_ret ret = lzma_raw_encoder(s.get(), filters);
    if (ret != LZMA_OK) return std::unexpected(archive_fault(lzma_error_text(ret)));
    std::vector<std::uint8_t> out;
    out.reserve(data.size() / 2 + 1024);
    auto coded = run_encoder(s.get(), data, out);
    if (!coded) return std::unexpected(coded.error());
    return out;
}

std::vector<std::uint8_t> lzma_properties() {
    std::vector<std::uint8_t> p;
    p.push_back(lzma_properties_byte);
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<std::uint8_t>(dict_size >> (8 * i)));
    return p;
}

}  // namespace sevenz
