#include "archive/lzma_codec.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "archive/format.h"

namespace sevenz {

namespace {

// Incompressible stretches are found per 64 KiB slice by the order-0 entropy of its bytes:
// already-compressed data sits near 8 bits per byte, text and code far below. Slices above
// fast_entropy are coded with a fast encoder (it still gains the literal coding on JPEG
// and the like); above stored_entropy nothing is left to gain and they are stored.
constexpr std::size_t slice_size = 64 * 1024;
constexpr double fast_entropy = 7.5;
constexpr double stored_entropy = 7.995;
// Shorter stretches are not worth the dictionary reset that a new piece costs.
constexpr std::size_t min_run_slices = 4;

enum class Kind { normal, fast, stored };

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
    const double h = entropy(slice);
    if (h >= stored_entropy) return Kind::stored;
    if (h >= fast_entropy) return Kind::fast;
    return Kind::normal;
}

struct Run {
    Kind kind;
    std::size_t begin, end;
};

// Runs of equal kind over the slices; short runs of fast or stored slices melt into their
// neighbours, so that pieces stay long.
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
    // A stored run too short on its own becomes fast; then short non-normal runs normal.
    for (auto& r : runs)
        if (r.kind == Kind::stored && r.end - r.begin < min_run_slices) r.kind = Kind::fast;
    std::vector<Run> merged;
    for (auto r : runs) {
        if (!merged.empty() && merged.back().kind == r.kind) {
            merged.back().end = r.end;
            continue;
        }
        merged.push_back(r);
    }
    for (auto& r : merged)
        if (r.kind != Kind::normal && r.end - r.begin < min_run_slices) r.kind = Kind::normal;
    std::vector<Run> out;
    for (auto r : merged) {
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
    lzma_lzma_preset(&opt, kind == Kind::normal ? 6 : 1);
    opt.dict_size = kind == Kind::normal ? dict_size : (1u << 20);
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

std::expected<void, std::string> encode_run(Kind kind, std::span<const std::uint8_t> data,
                                            std::vector<std::uint8_t>& out) {
    if (kind == Kind::stored) {
        append_stored_chunks(out, data);
        return {};
    }
    thread_local ThreadEncoders encoders;
    lzma_options_lzma opt = options_for(kind);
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

std::expected<std::vector<std::uint8_t>, std::string> encode_lzma2_piece(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    out.reserve(data.size() / 4 + 1024);
    for (const Run& r : plan_runs(data)) {
        auto done = encode_run(r.kind, data.subspan(r.begin, r.end - r.begin), out);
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
