/*
 * Runs a table of good and broken byte strings through the UTF-8 functions and compares each
 * result with the code points and repaired text written in the case. A second table does the same
 * for UTF-16 units, where the fault is a surrogate without its partner.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

#include "common/utf16.h"

namespace {

struct Case {
    // Becomes part of the test's name, so it must be unique and hold just letters, digits and
    // underscores.
    const char* name;
    std::string input;
    bool valid;
    std::u32string code_points;  // what a reader of the text sees
    std::string sanitized;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class Utf8 : public testing::TestWithParam<Case> {};

// Every reader of text (validation, repair, code points, UTF-16) applies the same rule, so
// one bad stretch becomes the same number of U+FFFD whichever way the text is read.
TEST_P(Utf8, EveryReaderSeesTheSameCharacters) {
    const Case& c = GetParam();
    EXPECT_EQ(is_valid_utf8(c.input), c.valid);
    EXPECT_EQ(sanitize_utf8(c.input), c.sanitized);
    std::u32string seen;
    for_each_code_point(c.input, [&seen](char32_t cp) { seen += cp; });
    EXPECT_EQ(seen, c.code_points);
    // The way through UTF-16 gives the repaired text, not the input, because a bad stretch is
    // already U+FFFD in the units.
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(c.input)), c.sanitized);
}

// The same character twice: R is U+FFFD as UTF-8 bytes, F is its code point.
const std::string R = "\xEF\xBF\xBD";
constexpr char32_t F = 0xFFFD;

// A sequence that is cut short but right so far counts as one fault: E6 97 gives one U+FFFD. Where
// the second byte cannot follow the first, each byte counts: A0 may not follow ED, so ED A0 80
// gives three.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8,
    testing::Values(Case{"ascii", "abc", true, U"abc", "abc"},
                    Case{"umlaut_cjk_emoji", "\xC3\xA4\xE6\x97\xA5\xF0\x9F\x9F\xA2", true, U"\u00E4\u65E5\U0001F7E2",
                         "\xC3\xA4\xE6\x97\xA5\xF0\x9F\x9F\xA2"},
                    Case{"lone_continuation", "a\x80z", false, {U'a', F, U'z'}, "a" + R + "z"},
                    Case{"latin1_byte", "M\xFCller", false, {U'M', F, U'l', U'l', U'e', U'r'}, "M" + R + "ller"},
                    Case{"overlong", "\xC0\xAF", false, {F, F}, R + R},
                    Case{"overlong_three_bytes", "\xE0\x80\xAF", false, {F, F, F}, R + R + R},
                    Case{"surrogate", "\xED\xA0\x80", false, {F, F, F}, R + R + R},
                    Case{"truncated_at_end", "x\xE6\x97", false, {U'x', F}, "x" + R},
                    Case{"truncated_before_ascii", "\xF0\x9F\x9Fz", false, {F, U'z'}, R + "z"},
                    Case{"beyond_unicode", "\xF4\x90\x80\x80", false, {F, F, F, F}, R + R + R + R}),
    [](const auto& info) { return std::string(info.param.name); });

// D83D DFE2 is a pair: 0x10000 + (0x3D << 10) + 0x3E2 is U+1F7E2. In the reverse order neither
// unit has a partner, so two replacements come out.
TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters) {
    struct {
        std::u16string units;
        bool valid;
        std::string utf8;
    } const cases[] = {
        {u"a\u00E4", true, "a\xC3\xA4"},
        {{0xD83D, 0xDFE2}, true, "\xF0\x9F\x9F\xA2"},
        {{0xD83D, u'x'}, false, R + "x"},
        {{u'x', 0xDFE2}, false, "x" + R},
        {{0xDFE2, 0xD83D}, false, R + R},
        {{0xD83D}, false, R},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_utf16(c.units), c.valid) << c.utf8;
        EXPECT_EQ(utf16_to_utf8(c.units), c.utf8);
    }
}

}  // namespace
