#include "archive/lzma_codec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "archive/format.h"

namespace sevenz {

namespace {

// Stretches that are already compressed are found per 64 KiB slice by the order-0 entropy
// of its bytes: such data sits near 8 bits per byte, text and code far below. The full
// encoder would spend most of its time on bytes it cannot shrink, so such a slice is stored
// as uncompressed LZMA2 chunks, unless it repeats data seen shortly before (the same
// gzip'd document in several places, say): then a fast encoder, which finds such repeats
// cheaply, codes it.
constexpr std::size_t slice_size = 64 * 1024;
constexpr double packed_entropy = 7.2;
// Below this, packed data still has some slack (images with stored parts, say) that the
// fast encoder's literal coding takes; above it only repeats can gain.
constexpr double stored_entropy = 7.95;
// Shorter stretches of packed data are not worth a piece of their own.
constexpr std::size_t min_run_slices = 4;

using Kind = PieceRun::Kind;

// Repeats are spotted by fingerprints taken at content-defined anchors (a rolling hash of
// the last 64 bytes with its low 6 bits zero, so one anchor per 64 bytes on average and the
// same anchors in every copy of the same bytes).
class RepeatFinder {
public:
    // Returns the share of the anchors of bytes that were seen before; remembers them.
    double seen_share(std::span<const std::uint8_t> bytes) {
        std::uint64_t h = 0;
        std::size_t anchors = 0, seen = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            h = (h << 1) + gear(bytes[i]);
            if ((h & 0x3F) != 0 || i < 64) continue;
            ++anchors;
            if (!known_.insert(h).second) ++seen;
        }
        return anchors == 0 ? 0.0 : static_cast<double>(seen) / static_cast<double>(anchors);
    }

private:
    static std::uint64_t gear(std::uint8_t b) {
        // A fixed pseudo-random value per byte (splitmix64 of the byte).
        std::uint64_t z = b + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::unordered_set<std::uint64_t> known_;
};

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

double entropy_of(std::span<const std::uint8_t> slice) { return slice.size() < 4096 ? 0.0 : entropy(slice); }

using Run = PieceRun;

}  // namespace

// Runs of equal kind over the slices; short packed runs melt into their neighbours.
std::vector<PieceRun> plan_piece(std::span<const std::uint8_t> before, std::span<const std::uint8_t> data) {
    std::vector<Kind> kinds;
    RepeatFinder repeats;
    bool primed = false;
    for (std::size_t at = 0; at < data.size(); at += slice_size) {
        const auto slice = data.subspan(at, std::min(slice_size, data.size() - at));
        const double h = entropy_of(slice);
        if (h < packed_entropy) {
            kinds.push_back(Kind::normal);
            continue;
        }
        if (!primed) {
            repeats.seen_share(before);
            primed = true;
        }
        const bool repeated = repeats.seen_share(slice) >= 0.05;
        kinds.push_back(repeated || h < stored_entropy ? Kind::fast : Kind::stored);
    }
    std::vector<Run> runs;
    for (std::size_t i = 0; i < kinds.size();) {
        std::size_t j = i;
        while (j < kinds.size() && kinds[j] == kinds[i]) ++j;
        runs.push_back({kinds[i], i, j});
        i = j;
    }
    // Short packed runs are coded with their neighbours; a run of repeats among stored
    // slices is worth a fast piece of its own only when long enough.
    for (auto& r : runs)
        if (r.kind != Kind::normal && r.end - r.begin < min_run_slices) r.kind = Kind::normal;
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

namespace {

lzma_options_lzma options_for(Kind kind) {
    lzma_options_lzma opt{};
    // Normal: the preset-6 coder (normal mode, bt4, nice length 64): the peer's level-5
    // size needs it once the data is cut into pieces. Fast: preset 0 (hash chains of
    // depth 4), for packed data where only long repeats and literal coding gain.
    lzma_lzma_preset(&opt, kind == Kind::normal ? 6 : 0);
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
    if (kind == Kind::stored) {
        append_stored_chunks(out, data);
        return {};
    }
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

std::expected<std::vector<std::uint8_t>, std::string> encode_lzma2_piece(std::span<const std::uint8_t> history,
                                                                         std::span<const std::uint8_t> data,
                                                                         std::span<const PieceRun> runs) {
    std::vector<std::uint8_t> out;
    out.reserve(data.size() / 4 + 1024);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const PieceRun& r = runs[i];
        // Only the first run continues the data before the piece. Later runs follow data
        // of the other kind, whose history would be of little use and costly to load: they
        // start with a dictionary reset.
        auto done = encode_run(r.kind, i == 0 ? history : std::span<const std::uint8_t>(),
                               data.subspan(r.begin, r.end - r.begin), out);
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

std::size_t last_reset_in_piece(std::span<const PieceRun> runs, bool with_history) {
    for (std::size_t i = runs.size(); i-- > 0;)
        if (i > 0 || !with_history || runs[i].kind == PieceRun::Kind::stored) return runs[i].begin;
    return std::string::npos;
}

std::vector<std::uint8_t> lzma_properties() {
    std::vector<std::uint8_t> p;
    p.push_back(static_cast<std::uint8_t>((pb * 5 + lp) * 9 + lc));
    for (int i = 0; i < 4; ++i) p.push_back(static_cast<std::uint8_t>(dict_size >> (8 * i)));
    return p;
}

}  // namespace sevenz
