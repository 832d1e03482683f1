// FILETIME (100 ns steps since 1601) to and from FileTime; internal to the Windows code.
#pragma once

#include <windows.h>

#include <cstdint>
#include <limits>

#include "platform/file_info.h"

// FILETIME counts 100 ns steps since 1601-01-01 UTC.
inline constexpr std::int64_t ticks_1601_to_1970 = 116'444'736'000'000'000;

inline FileTime to_file_time(const FILETIME& ft) {
    const auto ticks = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return FileTime(FileTime::duration((FileTimeCount{ticks} - ticks_1601_to_1970) * 100));
}

inline FILETIME to_filetime(FileTime t) {
    // Rounds towards the past, so a time before 1970 keeps its 100 ns step; a time the
    // format cannot hold is held at its nearest end.
    const FileTimeCount ns = t.time_since_epoch().count();
    FileTimeCount ticks = ns / 100;
    if (ns % 100 < 0) --ticks;
    ticks += ticks_1601_to_1970;
    if (ticks < 0) ticks = 0;
    if (ticks > static_cast<FileTimeCount>(std::numeric_limits<std::int64_t>::max()))
        ticks = std::numeric_limits<std::int64_t>::max();
    const auto v = static_cast<std::uint64_t>(ticks);
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}
