// How hard the full coder searches a stretch of text or code, chosen by what a quick trial
// on samples of the stretch gives back.
#pragma once

#include <cstdint>
#include <span>

namespace sevenz {

enum class CoderEffort {
    // Long matches pay: text and source code, where a longer search codes several percent
    // smaller.
    full,
    // Little to gain: machine code, tables and other mixed binary data, where the longer
    // search costs about a tenth more time for a few bytes in a thousand.
    light,
};

// Samples spread over the stretch are coded by a cheap coder; when they shrink to no less
// than light_trial_ratio of their size, the full search is not worth its time.
CoderEffort choose_effort(std::span<const std::uint8_t> data);

inline constexpr double light_trial_ratio = 0.33;

}  // namespace sevenz
