/*
 * Converts between UTF-8 text and UTF-16LE bytes through a std::u16string, splitting and joining
 * units by shifts so that the host's byte order plays no part.
 */
#include "archive/utf16.h"

#include "common/utf16.h"

namespace sevenz {

std::vector<std::uint8_t> to_utf16le(std::string_view utf8) {
    const std::u16string text = utf8_to_utf16(utf8);
    std::vector<std::uint8_t> out;
    out.reserve(text.size() * 2);
    for (const char16_t u : text) {
        out.push_back(static_cast<std::uint8_t>(u));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return out;
}

namespace {

// The division drops an odd last byte: 5 bytes give 2 units.
std::u16string units(std::span<const std::uint8_t> bytes) {
    std::u16string out(bytes.size() / 2, u'\0');
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = static_cast<char16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
    return out;
}

}  // namespace

std::string from_utf16le(std::span<const std::uint8_t> bytes) { return utf16_to_utf8(units(bytes)); }

std::optional<std::string> from_utf16le_strict(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    const std::u16string text = units(bytes);
    // Tested before converting, because the conversion would turn an unpaired surrogate into
    // U+FFFD and hide it.
    if (!is_valid_utf16(text)) return std::nullopt;
    return utf16_to_utf8(text);
}

}  // namespace sevenz
