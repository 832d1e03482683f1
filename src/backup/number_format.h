// Numbers in user-visible lines: a point as decimal separator, no grouping, whatever the
// process locale (the folder picker's toolkit may switch it).
#pragma once

#include <cstdint>
#include <string>

// value with exactly `decimals` decimals, rounded to nearest.
std::string format_fixed(double value, int decimals);

// bytes / 1,048,576 with two decimals.
std::string format_mb(std::uint64_t bytes);
