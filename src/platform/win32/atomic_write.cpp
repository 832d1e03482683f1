/*
 * Replaces a file's content by writing a temporary file in the target's folder, flushing it to
 * disk and renaming it over the target, which stays untouched until the new content is complete.
 * Callers can also run the last two steps alone, to flush an existing file or to move one file
 * over another. Both steps, and the write, first ask injected_fault whether they should fail
 * instead. Failed Windows calls are reported as system category codes.
 */
#include "platform/atomic_write.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/fault_injection.h"

#include "platform/win32/long_path.h"

namespace {

std::error_code last_error() { return std::error_code(static_cast<int>(GetLastError()), std::system_category()); }

// Write-through makes the rename itself durable before the call returns.
constexpr DWORD move_flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

std::error_code write_all(HANDLE h, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // WriteFile takes a 32-bit count, so large data goes out in pieces of at most 1 GiB: 2.5
        // GiB takes writes of 1, 1 and 0.5 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr)) return last_error();
        done += written;
    }
    return {};
}

// A short name of its own beside the target, created exclusively: a name derived from the
// target's could pass the file system's length limit when the target's is near it.
HANDLE create_temp(const std::filesystem::path& folder, std::wstring& temp_path) {
    // Shared by all threads of the process, so two simultaneous writes get different numbers.
    static std::atomic<unsigned> counter{0};
    for (;;) {
        const std::filesystem::path temp =
            folder / (L".ostrivo-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++) + L".tmp");
        temp_path = long_path(temp);
        const HANDLE h = CreateFileW(temp_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a name already taken leads to another try with the next number; other failures
        // return at once, with the code still in GetLastError for the caller.
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
    }
}

std::error_code flush_with_faults(HANDLE h) {
    if (auto fault = injected_fault(FaultPoint::fsync)) return *fault;
    return FlushFileBuffers(h) ? std::error_code() : last_error();
}

std::error_code move_with_faults(const std::wstring& from, const std::wstring& to) {
    if (auto fault = injected_fault(FaultPoint::rename)) return *fault;
    return MoveFileExW(from.c_str(), to.c_str(), move_flags) ? std::error_code() : last_error();
}

}  // namespace

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::string_view bytes) {
    std::wstring temp_path;
    // A bare file name has an empty parent path and means the current folder. Staying in the
    // target's folder matters because move_flags does not allow a copy to another volume.
    const HANDLE h = create_temp(target.parent_path().empty() ? std::filesystem::path(L".") : target.parent_path(), temp_path);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(last_error());
    std::error_code err;
    if (auto fault = injected_fault(FaultPoint::write)) err = *fault;
    if (!err) err = write_all(h, bytes);
    if (!err) err = flush_with_faults(h);
    // The file was opened without sharing, so it must be closed before the rename. A close error
    // counts only when nothing failed earlier.
    if (!CloseHandle(h) && !err) err = last_error();
    if (!err) err = move_with_faults(temp_path, long_path(target));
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
    // The result is taken before CloseHandle, which could change the last error.
    const std::error_code err = flush_with_faults(h);
    CloseHandle(h);
    if (err) return std::unexpected(err);
    return {};
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) {
    if (const std::error_code err = move_with_faults(long_path(from), long_path(to))) return std::unexpected(err);
    return {};
}
