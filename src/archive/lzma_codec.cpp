#include "archive/lzma_codec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "archive/format.h"

namespace sevenz {

namespace {

// Stretches that are already compressed are found per 64 KiB slice by the order-0 entropy
// of its bytes: such data sits near 8 bits per byte, text and code far below. They are coded
// with a fast encoder: the full match finder spends most of its time on bytes it cannot
// shrink, while hash chains still find the repeats that packed files often hold (the same
// gzip'd document in several places) and the literal coder still gains its few percent.
// Whatever does not shrink at all the LZMA2 encoder stores as uncompressed chunks itself.
constexpr std::size_t slice_size = 64 * 1024;
constexpr double fast_entropy = 7.2;
// Shorter stretches are not worth switching encoders for.
constexpr std::size_t min_run_slices = 4;

enum class Kind { normal, fast };

unsigned tune(const char* name, unsigned fallback) {
    const char* v = std::getenv(name);
    return v ? static_cast<unsigned>(std::atoi(v)) : fallback;
}

double entropy(std::span<const std::uint8_t> bytes) {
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

Kind classify(std::span<const std::uint8_t> slice) {
    if (slice.size() < 4096) return Kind::normal;
    return entropy(slice) >= fast_entropy ? Kind::fast : Kind::normal;
}

struct Run {
    Kind kind;
    std::size_t begin, end;
};

// Runs of equal kind over the slices; short fast runs melt into their neighbours.
std::vector<Run> plan_runs(std::span<const std::uint8_t> data) {
    std::vector<Kind> kinds;
    for (std::size_t at = 0; at < data.size(); at += slice_size)
        kinds.push_back(classify(data.subspan(at, std::min(slice_size, data.size() - at))));
    std::vector<Run> runs;
    for (std::size_t i = 0; i < kinds.size();) {
        std::size_t j = i;
        while (j < kinds.size() && kinds[j] == kinds[i]) ++j;
        runs.push_back({kinds[i], i, j});
        i = j;
    }
    for (auto& r : runs)
        if (r.kind == Kind::fast && r.end - r.begin < min_run_slices) r.kind = Kind::normal;
    std::vector<Run> out;
    for (auto r : runs) {
        if (!out.empty() && out.back().kind == r.kind) {
            out.back().end = r.end;
            continue;
        }
        out.push_back(r);
    }
    for (auto& r : out) {
        r.begin *= slice_size;
        r.end = std::min(r.end * slice_size, data.size());
    }
    return out;
}

lzma_options_lzma options_for(Kind kind) {
    lzma_options_lzma opt{};
    // Normal: the preset-6 match finder (bt4, nice length 64), the best size per time
    // measured against the peer at level 5. Fast: hash chains, for data that barely
    // compresses anyway.
    lzma_lzma_preset(&opt, kind == Kind::normal ? tune("OSTRIVO_PRESET", 6) : 1);
    if (kind == Kind::normal && tune("OSTRIVO_NICE", 0)) opt.nice_len = tune("OSTRIVO_NICE", 0);
    opt.dict_size = dict_size;
    opt.lc = lc;
    opt.lp = lp;
    opt.pb = pb;
    return opt;
}

// Each worker keeps its encoders between pieces: their match-finder tables are large.
struct ThreadEncoders {
    LzmaStream normal, fast;
};

std::expected<void, std::string> run_encoder(lzma_stream* s, std::span<const std::uint8_t> data,
                                             std::vector<std::uint8_t>& out) {
    s->next_in = data.data();
    s->avail_in = data.size();
    for (;;) {
        if (out.capacity() - out.size() < 64 * 1024) out.reserve(out.capacity() * 2 + 256 * 1024);
        const std::size_t before = out.size();
        out.resize(out.capacity());
        s->next_out = out.data() + before;
        s->avail_out = out.size() - before;
        const lzma_ret ret = lzma_code(s, LZMA_FINISH);
        out.resize(out.size() - s->avail_out);
        if (ret == LZMA_STREAM_END) return {};
        if (ret != LZMA_OK) return std::unexpected(lzma_error_text(ret));
    }
}

std::expected<void, std::string> encode_run(Kind kind, std::span<const std::uint8_t> history,
                                            std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    thread_local ThreadEncoders encoders;
    lzma_options_lzma opt = options_for(kind);
    // With the preceding bytes as preset dictionary the encoder starts without a
    // dictionary reset, and the stream decodes as if it had been coded in one go.
    if (!history.empty()) {
        opt.preset_dict = history.data();
        opt.preset_dict_size = static_cast<std::uint32_t>(history.size());
    }
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream* s = kind == Kind::normal ? encoders.normal.get() : encoders.fast.get();
    const lzma_ret ret = lzma_raw_encoder(s, filters);
    if (ret != LZMA_OK) return std::unexpected(lzma_error_text(ret));
    const std::size_t start = out.size();
    auto coded = run_encoder(s, data, out);
    if (!coded) return coded;
    // Drop the end marker; the block's stream gets a single one at its very end.
    if (out.size() == start || out.back() != 0x00) return std::unexpected("LZMA2 encoder gave no end marker");
    out.pop_back();
    return {};
}

}  // namespace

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

void append_stored_chunks(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data) {
    constexpr std::size_t max_chunk = 64 * 1024;
    bool first = true;
    for (std::size_t at = 0; at < data.size(); at += max_chunk) {
        const std::size_t n = std::min(max_chunk, data.size() - at);
        out.push_back(first ? 0x01 : 0x02);
        out.push_back(static_cast<std::uint8_t>((n - 1) >> 8));
        out.push_back(static_cast<std::uint8_t>(n - 1));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
        first = false;
    }
}

std::expected<std::vector<std::uint8_t>, std::string> encode_lzma2_piece(std::span<const std::uint8_t> before,
                                                                         std::span<const std::uint8_t> data) {
    const std::size_t history_size = tune("OSTRIVO_HISTORY", 2u << 20);
    std::vector<std::uint8_t> out;
    out.reserve(data.size() / 4 + 1024);
    std::vector<std::uint8_t> joined;
    for (const Run& r : plan_runs(data)) {
        // The history of a run: up to history_size bytes before it, from this piece and,
        // at its start, from the data before the piece.
        std::span<const std::uint8_t> history;
        if (r.begin >= history_size || before.empty()) {
            history = data.subspan(r.begin - std::min(r.begin, history_size), std::min(r.begin, history_size));
        } else {
            const std::size_t from_before = std::min(before.size(), history_size - r.begin);
            joined.assign(before.end() - static_cast<std::ptrdiff_t>(from_before), before.end());
            joined.insert(joined.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(r.begin));
            history = joined;
        }
        auto done = encode_run(r.kind, history, data.subspan(r.begin, r.end - r.begin), out);
        if (!done) return std::unexpected(done.error());
    }
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_lzma(std::span<const std::uint8_t> data) {
    lzma_options_lzma opt = options_for(Kind::normal);
    opt.ext_flags = 0;  // no end marker: the reader knows the size
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    LzmaStream s;
    const lzma_ret ret = lzma_raw_encoder(s.get(), filters);
    if (ret != LZMA_OK) return std::unexpected(lzma_error_text(ret));
    std::vector<std::uint8_t> out;
    out.reserve(data.size() / 2 + 1024);
    auto coded = run_encoder(s.get(), data, out);
    if (!coded) return std::unexpected(coded.error());
    return out;
}

std::vector<std::uint8_t> lzma_properties() {
    std::vector<std::uint8_t> p;
    p.push_back(static_cast<std::uint8_t>((pb * 5 + lp) * 9 + lc));
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<std::uint8_t>(dict_size >> (8 * i)));
    return p;
}

}  // namespace sevenz
