// FILETIME (100 ns steps since 1601) to and from FileTime; internal to the Windows code.
#pragma once

#include <windows.h>

#include <cstdint>
#include <limits>

#include "platform/file_info.h"

// FILETIME counts 100 ns steps since 1601-01-01 UTC.
inline constexpr std::int64_t ticks_1601_to_1970 = 116'444'736'000'000'000;

inline FileTime to_file_time(const FILETIME& ft) {
    const auto ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    const std::int64_t since_1970 = ticks - ticks_1601_to_1970;
    // Nanoseconds since 1970 span 1677 to 2262; a stamp outside is held at the nearest end.
    constexpr std::int64_t max_ticks = std::numeric_limits<std::int64_t>::max() / 100;
    if (since_1970 > max_ticks) return FileTime::max();
    if (since_1970 < -max_ticks) return FileTime::min();
    return FileTime(std::chrono::nanoseconds(since_1970 * 100));
}

inline FILETIME to_filetime(FileTime t) {
    // Rounds towards the past, so a time before 1970 keeps its 100 ns step.
    const std::int64_t ns = t.time_since_epoch().count();
    std::int64_t ticks = ns / 100;
    if (ns % 100 < 0) --ticks;
    const auto v = static_cast<std::uint64_t>(ticks + ticks_1601_to_1970);
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}
