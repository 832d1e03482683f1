/*
 * Reads the kind, size and times of a file or folder, and sets its times. A query goes one of two
 * ways: by attributes without following a link, or through an opened handle that ends at the
 * link's target. Both ways build their result in info_of, so they agree on sizes and on times that
 * are not kept.
 */
#include "platform/file_info.h"

#include <windows.h>

#include "platform/fault_injection.h"
#include "platform/win32/file_time.h"
#include "platform/win32/long_path.h"

namespace {

std::error_code last_error() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }

// A zero FILETIME means the file system does not keep that time.
std::optional<FileTime> optional_time(const FILETIME& ft) {
    if (ft.dwHighDateTime == 0 && ft.dwLowDateTime == 0) return std::nullopt;
    return to_file_time(ft);
}

// Knows only folders and regular files; stat_link corrects the result for links afterwards. A
// folder's size is set to 0, whatever the system reported.
FileInfo info_of(DWORD attributes, std::uint64_t size, const FILETIME& written, const FILETIME& accessed,
                 const FILETIME& created) {
    FileInfo info;
    info.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::directory : FileKind::regular;
    info.size = info.kind == FileKind::regular ? size : 0;
    info.modified = to_file_time(written);
    info.accessed = optional_time(accessed);
    info.created = optional_time(created);
    return info;
}

// The tag of a reparse point; FindFirstFileW reports it without opening the file.
std::expected<DWORD, std::error_code> reparse_tag(const std::wstring& path) {
    WIN32_FIND_DATAW data{};
    const HANDLE h = FindFirstFileW(path.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    FindClose(h);
    // dwReserved0 holds the tag only when the reparse attribute is set. Otherwise the result is 0,
    // which is not a name surrogate, so the caller treats the entry as an ordinary one.
    return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? data.dwReserved0 : 0;
}

// Describes the entry itself: for a link, the times are the link's own and not its target's.
std::expected<FileInfo, std::error_code> stat_link(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::unexpected(last_error());
    // The size comes in two 32-bit halves: high 1 and low 0 make 4 GiB.
    FileInfo info = info_of(data.dwFileAttributes,
                            (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                            data.ftLastWriteTime, data.ftLastAccessTime, data.ftCreationTime);
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Symbolic links and junctions are name surrogates; other reparse points (cloud
        // placeholders, deduplicated files) are ordinary files to the user.
        const auto tag = reparse_tag(path);
        if (!tag) return std::unexpected(tag.error());
        if (IsReparseTagNameSurrogate(*tag)) {
            // Overrides what info_of chose, since a link to a folder carries the directory
            // attribute as well.
            info.kind = FileKind::symlink;
            info.is_link = true;
            info.size = 0;
        }
    }
    return info;
}

// Fails when a link's target does not exist, where stat_link would still describe the link.
std::expected<FileInfo, std::error_code> stat_target(const std::wstring& path) {
    // Opening follows links; backup semantics let a directory be opened too.
    const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    BY_HANDLE_FILE_INFORMATION data{};
    const BOOL ok = GetFileInformationByHandle(h, &data);
    // Saved before CloseHandle can change it; it has a meaning only when ok is false.
    const auto err = last_error();
    CloseHandle(h);
    if (!ok) return std::unexpected(err);
    return info_of(data.dwFileAttributes, (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                   data.ftLastWriteTime, data.ftLastAccessTime, data.ftCreationTime);
}

}  // namespace

std::expected<FileInfo, std::error_code> stat_path(const std::filesystem::path& path, bool follow_links) {
    // An injected fault is returned before the file system is asked anything.
    if (auto fault = injected_fault(FaultPoint::stat)) return std::unexpected(*fault);
    const std::wstring p = long_path(path);
    return follow_links ? stat_target(p) : stat_link(p);
}

std::expected<void, std::error_code> set_file_times(const std::filesystem::path& path, FileTime modified,
                                                    std::optional<FileTime> accessed,
                                                    std::optional<FileTime> created) {
    // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so for a link the times of its target are
    // changed. Backup semantics let folders be opened too.
    const HANDLE h = CreateFileW(long_path(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    const FILETIME written = to_filetime(modified);
    // The zero value is only a filler for an absent time and is not passed to SetFileTime.
    const FILETIME access = accessed ? to_filetime(*accessed) : FILETIME{};
    const FILETIME creation = created ? to_filetime(*created) : FILETIME{};
    // A null pointer leaves that time as it is.
    const BOOL ok = SetFileTime(h, created ? &creation : nullptr, accessed ? &access : nullptr, &written);
    const auto err = last_error();
    CloseHandle(h);
    if (!ok) return std::unexpected(err);
    return {};
}
