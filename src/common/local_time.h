// Local wall-clock time formatted with strftime patterns.
#pragma once

#include <chrono>
#include <string>

std::string format_local_time(const char* pattern, std::chrono::system_clock::time_point when);

inline std::string format_local_now(const char* pattern) {
    return format_local_time(pattern, std::chrono::system_clock::now());
}
