/*
 * Reads file metadata through statx and sets file times through utimensat, returning errno as an
 * error code when a call fails. A lookup by path passes AT_FDCWD to statx_at, so relative names
 * start at the working directory.
 */
#include "platform/file_info.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/fault_injection.h"
#include "platform/posix/posix_time.h"
#include "platform/posix/statx_info.h"

std::expected<FileInfo, std::error_code> statx_at(int dir, const char* name, int flags) {
    // An injected fault returns before the system call is made.
    if (auto fault = injected_fault(FaultPoint::stat)) return std::unexpected(*fault);
    struct statx sx {};
    if (statx(dir, name, flags, kStatxInfoMask, &sx) != 0)
        return std::unexpected(std::error_code(errno, std::generic_category()));
    return statx_info(sx);
}

std::expected<FileInfo, std::error_code> stat_path(const std::filesystem::path& path, bool follow_links) {
    return statx_at(AT_FDCWD, path.c_str(), follow_links ? 0 : AT_SYMLINK_NOFOLLOW);
}

std::expected<void, std::error_code> set_file_times(const std::filesystem::path& path, FileTime modified,
                                                    std::optional<FileTime> accessed, std::optional<FileTime>) {
    // Linux offers no way to set a creation time; it stays the time of the restore.
    struct timespec times[2];
    // utimensat takes the access time first and the modification time second.
    times[0] = to_timespec(accessed);
    times[1] = to_timespec(modified);
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        return std::unexpected(std::error_code(errno, std::generic_category()));
    return {};
}
