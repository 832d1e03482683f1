#include "platform/win32/wide_text.h"

#include "common/utf16.h"

// wchar_t is a UTF-16 code unit here; the text is carried over unit by unit.

std::wstring to_utf16(std::string_view utf8) {
    const std::u16string text = utf8_to_utf16(utf8);
    return std::wstring(text.begin(), text.end());
}

std::string to_utf8(std::wstring_view utf16) { return utf16_to_utf8(std::u16string(utf16.begin(), utf16.end())); }

bool is_valid_utf16(std::wstring_view utf16) { return is_valid_utf16(std::u16string(utf16.begin(), utf16.end())); }
