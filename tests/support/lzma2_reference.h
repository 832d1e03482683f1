// liblzma's LZMA2 coder, the reference our own decoder is held against: header-only, so
// that the tests and the fuzzer share it.
#pragma once

#include <lzma.h>

#include <cstdint>
#include <span>
#include <vector>

namespace lzma2_reference {

struct Settings {
    std::uint32_t dict_size = 1u << 20;
    std::uint32_t lc = 3, lp = 0, pb = 2;
    std::uint32_t preset = 6;
    // Bytes the stream continues from: it then starts without a dictionary reset.
    std::span<const std::uint8_t> history{};
};

// The chunks liblzma codes data into, without the end marker.
inline std::vector<std::uint8_t> encode(std::span<const std::uint8_t> data, const Settings& settings = {}) {
    lzma_options_lzma opt{};
    lzma_lzma_preset(&opt, settings.preset);
    opt.dict_size = settings.dict_size;
    opt.lc = settings.lc;
    opt.lp = settings.lp;
    opt.pb = settings.pb;
    if (!settings.history.empty()) {
        opt.preset_dict = settings.history.data();
        opt.preset_dict_size = static_cast<std::uint32_t>(settings.history.size());
    }
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    std::vector<std::uint8_t> out;
    if (lzma_raw_encoder(&s, filters) != LZMA_OK) return out;
    out.resize(data.size() + data.size() / 16 + 4096);
    s.next_in = data.data();
    s.avail_in = data.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    const lzma_ret ret = lzma_code(&s, LZMA_FINISH);
    out.resize(ret == LZMA_STREAM_END ? out.size() - s.avail_out - 1 : 0);  // the end marker goes
    lzma_end(&s);
    return out;
}

struct Decoded {
    bool ok = false;    // the chunks and the end marker after them decoded, every byte used
    bool full = false;  // stopped as more than the limit would come out
    std::vector<std::uint8_t> bytes;
};

// liblzma's decoding of chunks (without end marker) into at most limit bytes.
inline Decoded decode(std::span<const std::uint8_t> packed, std::size_t limit, std::uint32_t dict_size) {
    lzma_options_lzma opt{};
    lzma_lzma_preset(&opt, 0);
    opt.dict_size = dict_size;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream s = LZMA_STREAM_INIT;
    Decoded result;
    if (lzma_raw_decoder(&s, filters) != LZMA_OK) return result;
    std::vector<std::uint8_t> in(packed.begin(), packed.end());
    in.push_back(0x00);
    result.bytes.resize(limit + 1);  // one spare byte shows more coming out
    s.next_in = in.data();
    s.avail_in = in.size();
    s.next_out = result.bytes.data();
    s.avail_out = result.bytes.size();
    lzma_ret ret = LZMA_OK;
    while (ret == LZMA_OK && s.avail_out > 0) ret = lzma_code(&s, LZMA_FINISH);
    result.bytes.resize(result.bytes.size() - s.avail_out);
    result.full = result.bytes.size() > limit;
    result.ok = ret == LZMA_STREAM_END && s.avail_in == 0 && !result.full;
    lzma_end(&s);
    return result;
}

}  // namespace lzma2_reference
