/*
 * Formats numbers through std::to_chars, which no locale affects, so 1,572,864 bytes come out as
 * "1.50" under any setting.
 */
#include "backup/number_format.h"

#include <charconv>

std::string format_fixed(double value, int decimals) {
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, result.ptr);
}

std::string format_mb(std::uint64_t bytes) { return format_fixed(static_cast<double>(bytes) / 1048576.0, 2); }
