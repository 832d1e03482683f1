#include "platform/win32/long_path.h"

#include <windows.h>

#include <algorithm>

namespace {

// CreateDirectoryW already fails past MAX_PATH - 12 (room for an 8.3 name).
constexpr std::size_t plain_limit = MAX_PATH - 12;

bool has_prefix(const std::wstring& s, std::wstring_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

std::wstring long_path(const std::filesystem::path& path) {
    std::wstring in = path.native();
    if (has_prefix(in, L"\\\\?\\") || has_prefix(in, L"\\\\.\\")) return in;
    // The prefixed form skips all normalisation, so the path is made absolute and
    // cleaned ("." and "..", forward slashes) here first.
    std::wstring full(std::max<std::size_t>(in.size() + 1, MAX_PATH), L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(in.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return in;  // let the API that gets it report the error
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);
    }
    if (full.size() < plain_limit || has_prefix(full, L"\\\\.\\")) return full;
    if (has_prefix(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}
