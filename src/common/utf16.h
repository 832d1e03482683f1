// UTF-8 <-> UTF-16, for the archive's names and the wide-character system calls. Invalid
// UTF-8 becomes U+FFFD by the rule of utf8.h; an unpaired surrogate becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

void append_utf16(std::u16string& out, char32_t code_point);

std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);

// True when the UTF-16 text holds no unpaired surrogate.
bool is_valid_utf16(std::u16string_view utf16);
