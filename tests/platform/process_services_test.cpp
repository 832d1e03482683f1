/*
 * Checks that the program finds its own executable and that a URL reaches the desktop opener
 * unchanged. The opener tests redirect PATH to a scratch folder, once holding a script named
 * xdg-open that records its arguments, once holding nothing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/executable_path.h"
#include "platform/open_url.h"
#include "platform/test_env.h"
#include "support/command.h"

namespace {

namespace fs = std::filesystem;

TEST(ExecutablePath, IsThisProgram) {
    auto path = executable_path();
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_TRUE(path->is_absolute());
    EXPECT_EQ(path->stem(), "ostrivo_tests");
}

TEST(OpenUrl, PassesTheAddressAsOneArgumentWithoutAShell) {
    SKIP_UNLESS_LINUX("hands the address to xdg-open, the Linux opener");
    ScratchDir dir;
    const fs::path out = dir.path() / "argument";
    const fs::path opener = dir.path() / "xdg-open";
    // The script writes to a .part file and renames it, so the waiting loop below cannot read a
    // half-written result.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << out.string() << ".part\"\n"
                          << "mv \"" << out.string() << ".part\" \"" << out.string() << "\"\n";
    fs::permissions(opener, fs::perms::owner_all);
    // The scratch folder comes first so that its xdg-open wins; the other two supply mv.
    ScopedEnv path{"PATH", dir.path().string() + ":/usr/bin:/bin"};

    const std::string url = "https://example.org/a b?x=1&y=$(touch pwned);`id`";
    ASSERT_TRUE(open_url(url).has_value());
    // The opener may outlive the call, so wait up to 500 × 10 ms = 5 s.
    for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "1|" + url);
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST(OpenUrl, MissingOpenerIsAnError) {
    SKIP_UNLESS_LINUX("hands the address to xdg-open, the Linux opener");
    ScratchDir dir;
    ScopedEnv path{"PATH", dir.path().string()};
    EXPECT_FALSE(open_url("https://example.org").has_value());
}

}  // namespace
