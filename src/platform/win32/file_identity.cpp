/*
 * Identifies a file or folder by volume serial number and file index, so different paths to one
 * file, such as hard links, give equal results. Links are followed to their target.
 */
#include "platform/file_identity.h"

#include <windows.h>

#include "platform/win32/long_path.h"

std::expected<FileIdentity, std::error_code> file_identity(const std::filesystem::path& path) {
    // Backup semantics open folders too; nothing is read, so no access right is needed.
    const HANDLE h = CreateFileW(long_path(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info);
    // Read before CloseHandle, which could overwrite it.
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (!ok) return std::unexpected(std::error_code(static_cast<int>(error), std::system_category()));
    // The index comes in two 32-bit halves: high 1 and low 2 give 4294967298.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}
