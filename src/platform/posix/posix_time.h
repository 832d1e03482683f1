// FileTime to the timespec that utimensat and futimens take; internal to the POSIX code.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <optional>

#include "platform/file_info.h"

// Floors towards the past so that times before 1970 keep tv_nsec in [0, 1e9).
inline struct timespec to_timespec(FileTime t) {
    const FileTimeCount ns = t.time_since_epoch().count();
    FileTimeCount sec = ns / kNanosPerSecond128;
    FileTimeCount rem = ns % kNanosPerSecond128;
    if (rem < 0) {
        rem += 1'000'000'000;
        --sec;
    }
    return timespec{static_cast<time_t>(sec), static_cast<long>(rem)};
}

// An absent time leaves the file's current value alone.
inline struct timespec to_timespec(std::optional<FileTime> t) {
    return t ? to_timespec(*t) : timespec{0, UTIME_OMIT};
}
