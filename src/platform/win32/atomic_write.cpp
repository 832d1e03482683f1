#include "platform/atomic_write.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/win32/long_path.h"

namespace {

std::error_code last_error() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }

// Write-through makes the rename itself durable before the call returns.
constexpr DWORD move_flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

std::error_code write_all(HANDLE h, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr)) return last_error();
        done += written;
    }
    return {};
}

}  // namespace

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::string_view bytes) {
    std::filesystem::path temp = target;
    temp += L".tmp" + std::to_wstring(GetCurrentProcessId());
    const std::wstring temp_path = long_path(temp);
    const HANDLE h = CreateFileW(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    std::error_code err = write_all(h, bytes);
    if (!err && !FlushFileBuffers(h)) err = last_error();
    if (!CloseHandle(h) && !err) err = last_error();
    if (!err && !MoveFileExW(temp_path.c_str(), long_path(target).c_str(), move_flags)) err = last_error();
    if (err) {
        DeleteFileW(temp_path.c_str());
        return std::unexpected(err);
    }
    return {};
}

std::expected<void, std::error_code> sync_file(const std::filesystem::path& path) {
    // FlushFileBuffers needs a handle with write access.
    const HANDLE h = CreateFileW(long_path(path).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    const BOOL ok = FlushFileBuffers(h);
    const auto err = last_error();
    CloseHandle(h);
    if (!ok) return std::unexpected(err);
    return {};
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) {
    if (!MoveFileExW(long_path(from).c_str(), long_path(to).c_str(), move_flags))
        return std::unexpected(last_error());
    return {};
}
