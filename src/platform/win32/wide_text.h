// UTF-8 <-> UTF-16 for the wide-character Windows APIs, by the rules of common/utf16.h:
// anything that is not valid text (invalid UTF-8, unpaired surrogates) becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

std::wstring to_utf16(std::string_view utf8);
std::string to_utf8(std::wstring_view utf16);

// True when the UTF-16 text holds no unpaired surrogate.
bool is_valid_utf16(std::wstring_view utf16);
