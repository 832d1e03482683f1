// What statx reports, as a FileInfo; internal to the POSIX code.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <expected>
#include <system_error>

#include "platform/file_info.h"

// The fields a FileInfo holds.
inline constexpr unsigned kStatxInfoMask = STATX_TYPE | STATX_SIZE | STATX_BLOCKS | STATX_MTIME | STATX_ATIME | STATX_BTIME;

inline FileTime statx_time(const struct statx_timestamp& ts) { return file_time_of(ts.tv_sec, ts.tv_nsec); }

inline FileInfo statx_info(const struct statx& sx) {
    FileInfo info;
    if (S_ISREG(sx.stx_mode))
        info.kind = FileKind::regular;
    else if (S_ISDIR(sx.stx_mode))
        info.kind = FileKind::directory;
    else if (S_ISLNK(sx.stx_mode))
        info.kind = FileKind::symlink;
    info.is_link = S_ISLNK(sx.stx_mode);
    info.size = sx.stx_size;
    if (sx.stx_mask & STATX_BLOCKS) info.allocated = sx.stx_blocks * 512;  // in units of 512 whatever the block size
    info.modified = statx_time(sx.stx_mtime);
    if (sx.stx_mask & STATX_ATIME) info.accessed = statx_time(sx.stx_atime);
    if (sx.stx_mask & STATX_BTIME) info.created = statx_time(sx.stx_btime);
    return info;
}

// One statx of name relative to the folder dir (AT_FDCWD: the working folder), through the
// stat fault point.
std::expected<FileInfo, std::error_code> statx_at(int dir, const char* name, int flags);
