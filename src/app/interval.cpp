/*
 * Reads an interval text digit by digit and scales it to minutes, testing for overflow before each
 * multiplication.
 */
#include "app/interval.h"

#include <limits>

std::uint64_t parse_interval_value(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    // Catches a lone "+" as well as an empty text.
    if (text.empty()) return 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests value * 10 + digit against the limit without computing it. After
        // 1844674407370955161 a 5 still fits and gives the largest value, while a 6 returns 0.
        if (value > (max - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

std::uint64_t interval_minutes(std::string_view interval_value, IntervalUnit unit) {
    const std::uint64_t value = parse_interval_value(interval_value);
    if (unit != IntervalUnit::Hours) return value;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    return value > max / 60 ? max : value * 60;
}
