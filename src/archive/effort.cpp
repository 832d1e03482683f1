#include "archive/effort.h"

#include <lzma.h>

#include <algorithm>
#include <vector>

namespace sevenz {

namespace {

// Four samples of 64 KiB cost milliseconds against seconds of coding a chunk. Shorter ones
// find less to match, and text mixed with other data would look as if it gave little back.
constexpr std::size_t sample_count = 4;
constexpr std::size_t sample_size = 64 * 1024;
// Shorter stretches keep the full search: the trial would tell little and save less.
constexpr std::size_t min_trial_size = sample_count * sample_size;

}  // namespace

CoderEffort choose_effort(std::span<const std::uint8_t> data) {
    if (data.size() < min_trial_size) return CoderEffort::full;
    std::vector<std::uint8_t> samples;
    samples.reserve(sample_count * sample_size);
    const std::size_t step = (data.size() - sample_size) / (sample_count - 1);
    for (std::size_t i = 0; i < sample_count; ++i) {
        const auto at = data.begin() + static_cast<std::ptrdiff_t>(i * step);
        samples.insert(samples.end(), at, at + static_cast<std::ptrdiff_t>(sample_size));
    }

    // The preset-0 coder with a window as large as the samples.
    lzma_options_lzma opt{};
    lzma_lzma_preset(&opt, 0);
    opt.dict_size = static_cast<std::uint32_t>(samples.size());
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::vector<std::uint8_t> out(samples.size() + samples.size() / 16 + 1024);
    std::size_t coded = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, samples.data(), samples.size(), out.data(), &coded, out.size()) != LZMA_OK)
        return CoderEffort::full;  // no trial, no saving: code as always
    return static_cast<double>(coded) >= light_trial_ratio * static_cast<double>(samples.size()) ? CoderEffort::light
                                                                                                 : CoderEffort::full;
}

}  // namespace sevenz
