#include "platform/input_file.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "platform/win32/long_path.h"

namespace {

std::error_code last_error() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }

HANDLE handle_of(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// One ReadFile takes at most a DWORD of bytes.
DWORD chunk_of(std::size_t left) { return static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30)); }

}  // namespace

std::expected<InputFile, std::error_code> InputFile::open(const std::filesystem::path& path) {
    // Other programs may keep the file open for writing (or delete it) while it is read.
    // Backup semantics let a folder open too, so that it is refused as a folder below.
    const HANDLE h = CreateFileW(long_path(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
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
