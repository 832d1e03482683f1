#include "common/utf8.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    std::string input;
    bool valid;
    std::string sanitized;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class Utf8 : public testing::TestWithParam<Case> {};

TEST_P(Utf8, ValidatesAndRepairs) {
    const Case& c = GetParam();
    EXPECT_EQ(is_valid_utf8(c.input), c.valid);
    EXPECT_EQ(sanitize_utf8(c.input), c.sanitized);
}

const std::string R = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8,
    testing::Values(Case{"ascii", "abc", true, "abc"},
                    Case{"umlaut_cjk_emoji", "\xC3\xA4\xE6\x97\xA5\xF0\x9F\x9F\xA2", true, "\xC3\xA4\xE6\x97\xA5\xF0\x9F\x9F\xA2"},
                    Case{"lone_continuation", "a\x80z", false, "a" + R + "z"},
                    Case{"latin1_byte", "M\xFCller", false, "M" + R + "ller"},
                    Case{"overlong", "\xC0\xAF", false, R + R},
                    Case{"surrogate", "\xED\xA0\x80", false, R + R + R},
                    Case{"truncated_at_end", "x\xE6\x97", false, "x" + R},
                    Case{"beyond_unicode", "\xF4\x90\x80\x80", false, R + R + R + R}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
