// UTF-8 decoding for names and texts that come from the file system or files.
//
// One rule for invalid bytes everywhere: a sequence that is not well-formed (a stray
// continuation byte, a lead byte without its continuation, an overlong form, a surrogate,
// a value beyond U+10FFFF) stands for U+FFFD, and its maximal invalid prefix is consumed
// as one unit, so a damaged stretch becomes exactly one U+FFFD per maximal subpart. Callers
// that must treat invalid text otherwise (skip it, keep the byte) look at `valid`.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Utf8Char {
    char32_t code_point;  // U+FFFD where the bytes are not valid
    std::size_t length;   // bytes consumed, at least 1
    bool valid;
};

// The character that starts at text[pos]; pos must be inside the text.
Utf8Char decode_utf8(std::string_view text, std::size_t pos);

// Calls fn(code_point) for each character of the text.
template <typename Fn>
void for_each_code_point(std::string_view text, Fn&& fn) {
    for (std::size_t pos = 0; pos < text.size();) {
        const Utf8Char c = decode_utf8(text, pos);
        fn(c.code_point);
        pos += c.length;
    }
}

void append_utf8(std::string& out, char32_t code_point);

bool is_valid_utf8(std::string_view bytes);

// Replaces every maximal invalid sequence by U+FFFD; valid text comes back unchanged.
std::string sanitize_utf8(std::string_view bytes);
