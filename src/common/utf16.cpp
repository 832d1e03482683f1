/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. Towards UTF-16, the decoder of
 * utf8.h feeds append_utf16; the other way, for_each_utf16_char joins surrogate pairs and feeds
 * append_utf8. The validity check runs that same walk with an empty callback, so it and the
 * conversion agree on what counts as unpaired.
 */
#include "common/utf16.h"

#include "common/utf8.h"

namespace {

bool is_high_surrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Calls fn(code_point) for each character, U+FFFD for an unpaired surrogate; false when
// there was one.
template <typename Fn>
bool for_each_utf16_char(std::u16string_view s, Fn&& fn) {
    bool valid = true;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char32_t u = s[i];
        if (is_high_surrogate(u) && i + 1 < s.size() && is_low_surrogate(s[i + 1])) {
            // The ++i takes the low half too, so the loop goes on after the pair: D83D DE00 gives
            // 0x10000 + 0xF400 + 0x200 = U+1F600.
            fn(0x10000 + ((u - 0xD800) << 10) + (char32_t{s[++i]} - 0xDC00));
        } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
            valid = false;
            fn(kReplacementCharacter);
        } else {
            fn(u);
        }
    }
    return valid;
}

}  // namespace

void append_utf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        // Up to U+10FFFF this leaves 20 bits, ten for each surrogate.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
}

std::u16string utf8_to_utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for_each_code_point(utf8, [&out](char32_t c) { append_utf16(out, c); });
    return out;
}

std::string utf16_to_utf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for_each_utf16_char(utf16, [&out](char32_t c) { append_utf8(out, c); });
    return out;
}

bool is_valid_utf16(std::u16string_view utf16) {
    return for_each_utf16_char(utf16, [](char32_t) {});
}
