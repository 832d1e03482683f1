#include "platform/file_info.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/fault_injection.h"
#include "platform/posix/posix_time.h"

namespace {

FileTime to_file_time(const struct statx_timestamp& ts) {
    return file_time_of(ts.tv_sec, ts.tv_nsec);
}

}  // namespace

std::expected<FileInfo, std::error_code> stat_path(const std::filesystem::path& path, bool follow_links) {
    if (auto fault = injected_fault(FaultPoint::stat)) return std::unexpected(*fault);
    struct statx sx {};
    const int flags = follow_links ? 0 : AT_SYMLINK_NOFOLLOW;
    const unsigned mask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_ATIME | STATX_BTIME;
    if (statx(AT_FDCWD, path.c_str(), flags, mask, &sx) != 0)
        return std::unexpected(std::error_code(errno, std::generic_category()));
    FileInfo info;
    if (S_ISREG(sx.stx_mode))
        info.kind = FileKind::regular;
    else if (S_ISDIR(sx.stx_mode))
        info.kind = FileKind::directory;
    else if (S_ISLNK(sx.stx_mode))
        info.kind = FileKind::symlink;
    info.is_link = S_ISLNK(sx.stx_mode);
    info.size = sx.stx_size;
    info.modified = to_file_time(sx.stx_mtime);
    if (sx.stx_mask & STATX_ATIME) info.accessed = to_file_time(sx.stx_atime);
    if (sx.stx_mask & STATX_BTIME) info.created = to_file_time(sx.stx_btime);
    return info;
}

std::expected<void, std::error_code> set_file_times(const std::filesystem::path& path, FileTime modified,
                                                    std::optional<FileTime> accessed, std::optional<FileTime>) {
    // Linux offers no way to set a creation time; it stays the time of the restore.
    struct timespec times[2];
    times[0] = to_timespec(accessed);
    times[1] = to_timespec(modified);
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        return std::unexpected(std::error_code(errno, std::generic_category()));
    return {};
}
