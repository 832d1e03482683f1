// What the file system says about one path, at its full time resolution.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <system_error>

// A point in time with nanosecond steps since 1970-01-01 UTC (negative before it). The count
// has 128 bits: 64 would end in 2262 and begin in 1677, short of what file systems store and
// of the years an archive holds (1601 to 60056).
__extension__ using FileTimeCount = __int128;
using FileTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::duration<FileTimeCount, std::nano>>;

inline constexpr FileTimeCount kNanosPerSecond128 = 1'000'000'000;

inline FileTime file_time_of(std::int64_t seconds, std::int64_t nanos) {
    return FileTime(FileTime::duration(FileTimeCount{seconds} * kNanosPerSecond128 + nanos));
}

enum class FileKind { regular, directory, symlink, other };

struct FileInfo {
    FileKind kind = FileKind::other;
    std::uint64_t size = 0;
    // What the file system keeps of the data where it says so: less than size for a sparse
    // file, whose holes read as zeros (and for a file it compresses).
    std::optional<std::uint64_t> allocated;
    FileTime modified{};
    // Creation and access times where the file system keeps them.
    std::optional<FileTime> created;
    std::optional<FileTime> accessed;
    // A symbolic link, or on Windows any name-surrogate reparse point (junctions too).
    bool is_link = false;
};

// follow_links: describe the link's target instead of the link itself.
std::expected<FileInfo, std::error_code> stat_path(const std::filesystem::path& path, bool follow_links);

// Sets the modification and access times (and the creation time where the system allows).
std::expected<void, std::error_code> set_file_times(const std::filesystem::path& path, FileTime modified,
                                                    std::optional<FileTime> accessed,
                                                    std::optional<FileTime> created);
