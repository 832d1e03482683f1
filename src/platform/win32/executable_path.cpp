#include "platform/executable_path.h"

#include <windows.h>

#include <system_error>

std::expected<std::filesystem::path, std::string> executable_path() {
    // The call truncates silently when the buffer is too small; then it is grown and asked again.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            const auto err = std::error_code(static_cast<int>(GetLastError()), std::system_category());
            return std::unexpected("GetModuleFileNameW: " + err.message());
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            return std::filesystem::path(buffer);
        }
        if (buffer.size() >= 32768) return std::unexpected(std::string("GetModuleFileNameW: path too long"));
        buffer.resize(buffer.size() * 2);
    }
}
