#include "platform/input_file.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/fault_injection.h"
#include "platform/win32/file_time.h"
#include "platform/win32/long_path.h"

namespace {

std::error_code last_error() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }

HANDLE handle_of(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// One ReadFile takes at most a DWORD of bytes.
DWORD chunk_of(std::size_t left) { return static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30)); }

HANDLE open_handle(const std::filesystem::path& path, DWORD extra_flags) {
    // Other programs may keep the file open for writing (or delete it) while it is read.
    // Backup semantics let a folder open too, so that it is refused as a folder below.
    return CreateFileW(long_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | extra_flags, nullptr);
}

// A symbolic link or junction: opened as itself, it stands for something elsewhere.
bool is_name_surrogate(HANDLE h) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return true;
    return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(tag.ReparseTag);
}

}  // namespace

std::expected<InputFile, std::error_code> InputFile::open_regular(const std::filesystem::path& path, bool no_follow) {
    if (auto fault = injected_fault(FaultPoint::open)) return std::unexpected(*fault);
    HANDLE h = open_handle(path, no_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    if (no_follow) {
        // The entry itself was opened: a link is refused; other reparse points (cloud or
        // deduplicated files) are files to the user and are opened again for their data.
        if (is_name_surrogate(h)) {
            CloseHandle(h);
            return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
        }
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
            (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            CloseHandle(h);
            h = open_handle(path, 0);
            if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
        }
    }
    // Only files on a disk are read: a device or pipe could block forever or never end.
    BY_HANDLE_FILE_INFORMATION info{};
    const bool is_disk = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info);
    if (!is_disk || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        return std::unexpected(is_disk ? std::make_error_code(std::errc::is_a_directory)
                                       : std::make_error_code(std::errc::not_supported));
    }
    return InputFile(reinterpret_cast<std::intptr_t>(h));
}

InputFile::InputFile(InputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) CloseHandle(handle_of(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

InputFile::~InputFile() {
    if (handle_ >= 0) CloseHandle(handle_of(handle_));
}

std::expected<std::size_t, std::error_code> InputFile::read(std::span<std::uint8_t> out) {
    if (auto fault = injected_fault(FaultPoint::read)) return std::unexpected(*fault);
    DWORD got = 0;
    if (!ReadFile(handle_of(handle_), out.data(), chunk_of(out.size()), &got, nullptr))
        return std::unexpected(last_error());
    return got;
}

std::expected<std::size_t, std::error_code> InputFile::read_at(std::uint64_t offset,
                                                               std::span<std::uint8_t> out) const {
    // The offset travels in the OVERLAPPED record, so threads reading the same file at
    // different places do not race over one file pointer. On this synchronous handle the
    // pointer still moves; sequential reads and positioned reads are not mixed on one file.
    std::size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = offset + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD got = 0;
        if (!ReadFile(handle_of(handle_), out.data() + done, chunk_of(out.size() - done), &got, &where)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return std::unexpected(last_error());
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

std::expected<std::uint64_t, std::error_code> InputFile::size() const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_of(handle_), &size)) return std::unexpected(last_error());
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::expected<FileInfo, std::error_code> InputFile::stat() const {
    if (auto fault = injected_fault(FaultPoint::stat)) return std::unexpected(*fault);
    BY_HANDLE_FILE_INFORMATION data{};
    if (!GetFileInformationByHandle(handle_of(handle_), &data)) return std::unexpected(last_error());
    FileInfo info;
    info.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::directory : FileKind::regular;
    info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info.modified = to_file_time(data.ftLastWriteTime);
    // A zero FILETIME means the file system does not keep that time.
    const auto optional_time = [](const FILETIME& ft) -> std::optional<FileTime> {
        if (ft.dwHighDateTime == 0 && ft.dwLowDateTime == 0) return std::nullopt;
        return to_file_time(ft);
    };
    info.accessed = optional_time(data.ftLastAccessTime);
    info.created = optional_time(data.ftCreationTime);
    return info;
}
