// The repeat interval of a profile, as whole minutes between the end of one run and the
// start of the next; 0 means a single run.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/config.h"

// An optional single "+" and then ASCII digits only; anything else, and a number that does
// not fit in 64 bits, reads as 0.
std::uint64_t parse_interval_value(std::string_view text);

// Hours count as 60 minutes each; a product beyond 64 bits stays at the largest value
// rather than wrapping to a short interval.
std::uint64_t interval_minutes(std::string_view interval_value, IntervalUnit unit);
