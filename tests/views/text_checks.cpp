/*
 * Decodes UTF-8, searches text for parts in sequence and reports a missing system font, for use by
 * the view tests.
 */
#include "text_checks.h"

#include "platform/font_files.h"

std::u32string decode_utf8(const std::string& utf8) {
    std::u32string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The mask keeps the lead byte's payload: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9. The
        // input must be well-formed UTF-8.
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

bool appears_in_order(const std::string& text, const std::vector<std::string>& parts) {
    std::size_t at = 0;
    for (const auto& part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos) return false;
        // Continues behind the match, so two equal parts need two occurrences.
        at += part.size();
    }
    return true;
}

std::string missing_system_fonts() {
#ifdef _WIN32
    if (!color_emoji_font_file()) return "this system has no colour emoji font";
#endif
    return {};
}
