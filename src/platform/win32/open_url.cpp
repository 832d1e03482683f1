// Web addresses go to the default browser through the shell. Only http and https: the shell
// would just as well start a program or open a file for any other text.
#include "platform/open_url.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "platform/win32/wide_text.h"

namespace {

bool starts_with_scheme(std::string_view url, std::string_view scheme) {
    if (url.size() <= scheme.size()) return false;
    return std::equal(scheme.begin(), scheme.end(), url.begin(), [](char s, char u) {
        return s == std::tolower(static_cast<unsigned char>(u));
    });
}

}  // namespace

std::expected<void, std::string> open_url(std::string_view url) {
    if (!starts_with_scheme(url, "http://") && !starts_with_scheme(url, "https://")) {
        return std::unexpected("not a web address: " + std::string(url));
    }
    // Control characters and spaces have no place in an address and could split it.
    if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; })) {
        return std::unexpected("not a web address: " + std::string(url));
    }
    const std::wstring address = to_utf16(url);
    // The shell may hand the address to extensions that need COM on this thread.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const HINSTANCE result =
        ::ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(com)) ::CoUninitialize();
    // Values above 32 mean success; below, the old-style error codes.
    const auto code = reinterpret_cast<std::intptr_t>(result);
    if (code <= 32) return std::unexpected("the browser could not be started (code " + std::to_string(code) + ")");
    return {};
}
