/*
 * Checks the effort chosen for generated data: light for long input that is all or three quarters
 * code-like, full for mostly text, one repeated byte, and short or empty input.
 */
#include "archive/effort.h"

#include <gtest/gtest.h>

#include "archive_fixture.h"

namespace archive_test {
namespace {

// Borrows the string's storage, so the string must outlive the span.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(CoderEffort, FollowsWhatTheDataGivesBack) {
    // The mixed inputs put the smaller part first, so a choice made from the opening bytes alone
    // fails: 1,000,000 bytes of text before 3,000,000 code-like ones must still give light.
    const struct {
        const char* what;
        std::string data;
        sevenz::CoderEffort effort;
    } cases[] = {
        {"text", text_bytes(2'000'000, 1), sevenz::CoderEffort::full},
        {"machine code", code_like_bytes(2'000'000, 2), sevenz::CoderEffort::light},
        {"code after a long stretch of text", text_bytes(1'000'000, 3) + code_like_bytes(3'000'000, 3),
         sevenz::CoderEffort::light},
        {"text after a short stretch of code", code_like_bytes(300'000, 4) + text_bytes(3'000'000, 4),
         sevenz::CoderEffort::full},
        {"one byte repeated", std::string(2'000'000, '\0'), sevenz::CoderEffort::full},
        // Too short for a trial to tell.
        {"short stretch of code", code_like_bytes(200'000, 5), sevenz::CoderEffort::full},
        {"nothing", "", sevenz::CoderEffort::full},
    };
    for (const auto& c : cases) EXPECT_EQ(sevenz::choose_effort(bytes(c.data)), c.effort) << c.what;
}

}  // namespace
}  // namespace archive_test
