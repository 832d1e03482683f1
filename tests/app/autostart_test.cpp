/*
 * Tests how the autostart setting is carried over to the system, in two layers. The policy tests
 * run against a fake store that counts the writes, and check that a write happens only when the
 * stored state is known and differs from the setting. The hook tests use the real Linux store,
 * with the config folder redirected by an environment variable so that the user's own autostart
 * entry is not touched. They are skipped on other systems.
 */
#include "app/autostart.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/test_env.h"
#include "support/command.h"

namespace {

namespace fs = std::filesystem;

// A store with a preset answer that records the calls made to it. The calls do not change the
// answer, so each test sets the state it needs.
struct FakeStore final : AutostartStore {
    std::expected<bool, std::string> answer = false;
    bool fail_writes = false;
    int enables = 0;
    int disables = 0;
    fs::path enabled_with;

    std::expected<bool, std::string> query() override { return answer; }
    std::expected<void, std::string> enable(const fs::path& executable) override {
        // Counted before the failure is returned, so a refused write still shows up as an attempt.
        ++enables;
        enabled_with = executable;
        if (fail_writes) return std::unexpected(std::string("denied"));
        return {};
    }
    std::expected<void, std::string> disable() override {
        ++disables;
        if (fail_writes) return std::unexpected(std::string("denied"));
        return {};
    }
};

const ExecutablePathSource kExe = [] { return std::expected<fs::path, std::string>(fs::path("/opt/ostrivo/ostrivo")); };

// One combination of the setting, the store's answer and its write behaviour, with the number of
// writes it should lead to.
struct PolicyCase {
    const char* name;
    bool autostart;
    std::expected<bool, std::string> answer;
    bool fail_writes;
    int enables;
    int disables;
    // Found by GoogleTest when it prints a parameter, so a failure shows the case name and not the
    // raw bytes of the struct.
    friend void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.name; }
};

class AutostartPolicy : public testing::TestWithParam<PolicyCase> {};

TEST_P(AutostartPolicy, WritesOnlyWhenTheStoreDisagrees) {
    const PolicyCase& c = GetParam();
    FakeStore store;
    store.answer = c.answer;
    store.fail_writes = c.fail_writes;
    // Store failures are never reported: the save went through.
    EXPECT_TRUE(apply_autostart_with(c.autostart, store, kExe).has_value());
    EXPECT_EQ(store.enables, c.enables);
    EXPECT_EQ(store.disables, c.disables);
    // The path is checked only where an enable is expected; in the other cases it was never set.
    if (c.enables > 0) {
        EXPECT_EQ(store.enabled_with, fs::path("/opt/ostrivo/ostrivo"));
    }
}

// An unknown state leads to no write in either direction, since there is nothing to compare the
// setting with.
const std::unexpected<std::string> kQueryFails{"key missing"};

// With the setting on and the answer false there is one enable; with both equal there is no write.
// The two failure cases at the end still count one attempt and still report success.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutostartPolicy,
    testing::Values(PolicyCase{"on_not_enabled_enables", true, false, false, 1, 0},
                    PolicyCase{"on_already_enabled_writes_nothing", true, true, false, 0, 0},
                    PolicyCase{"off_enabled_disables", false, true, false, 0, 1},
                    PolicyCase{"off_not_enabled_deletes_nothing", false, false, false, 0, 0},
                    PolicyCase{"query_failure_on_does_nothing", true, kQueryFails, false, 0, 0},
                    PolicyCase{"query_failure_off_does_nothing", false, kQueryFails, false, 0, 0},
                    PolicyCase{"enable_failure_is_silent", true, false, true, 1, 0},
                    PolicyCase{"disable_failure_is_silent", false, true, true, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutostartPolicy, ExecutablePathFailureIsReportedBeforeTouchingTheStore) {
    FakeStore store;
    // Enabled in the store but off in the setting: this would normally cause a disable, so a count
    // of 0 shows that the path error stopped it earlier.
    store.answer = true;
    const auto result = apply_autostart_with(false, store, [] {
        return std::expected<fs::path, std::string>(std::unexpected(std::string("no /proc")));
    });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "no /proc");
    EXPECT_EQ(store.disables, 0);
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const fs::path& path, const std::string& text) {
    // The autostart folder does not exist in a fresh scratch folder, and opening the stream would
    // not create it.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The platform's own hook, end to end against an autostart folder of its own.
class AutostartHook : public testing::Test {
protected:
    // Must come first: the variable and the entry path below are both built from this folder.
    ScratchDir dir;
    ScopedEnv config_home{"XDG_CONFIG_HOME", dir.path().string()};
    fs::path entry = dir.path() / "autostart" / "Ostrivo.desktop";
};

TEST_F(AutostartHook, SavesFollowTheSetting) {
    SKIP_UNLESS_LINUX("the XDG autostart file is the Linux store; Windows has the registry");
    ASSERT_TRUE(apply_autostart(true).has_value());
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_NE(read_text(entry).find("Exec=\""), std::string::npos);

    // Repeated saves with the setting already in force leave the file as it is.
    write_text(entry, read_text(entry) + "# touched by the user\n");
    // Taken after the extra line was added, so a rewrite with the usual content would show as a
    // difference.
    const std::string before = read_text(entry);
    ASSERT_TRUE(apply_autostart(true).has_value());
    EXPECT_EQ(read_text(entry), before);

    ASSERT_TRUE(apply_autostart(false).has_value());
    EXPECT_FALSE(fs::exists(entry));
    // Switching off twice has to succeed, although there is no file left to delete.
    ASSERT_TRUE(apply_autostart(false).has_value());
    EXPECT_FALSE(fs::exists(entry));
}

TEST_F(AutostartHook, EntrySwitchedOffByTheUser) {
    SKIP_UNLESS_LINUX("the XDG autostart file is the Linux store; Windows has the registry");
    const std::string switched_off =
        "[Desktop Entry]\nType=Application\nExec=/old/place/ostrivo\nX-GNOME-Autostart-enabled=false\n";
    // The entry differs from a fresh one in two ways, the switch and the old program path, so the
    // checks at the end can tell a rewrite from a flipped switch.
    write_text(entry, switched_off);
    // Autostart off: a switched-off entry counts as absent, so nothing is deleted.
    ASSERT_TRUE(apply_autostart(false).has_value());
    EXPECT_EQ(read_text(entry), switched_off);
    // Autostart on: the entry is rewritten in the approved form.
    ASSERT_TRUE(apply_autostart(true).has_value());
    const std::string text = read_text(entry);
    EXPECT_EQ(text.find("X-GNOME-Autostart-enabled=false"), std::string::npos);
    EXPECT_EQ(text.find("/old/place"), std::string::npos);
}

TEST_F(AutostartHook, EntryOfAMovedProgramStays) {
    SKIP_UNLESS_LINUX("the XDG autostart file is the Linux store; Windows has the registry");
    // Another program path but no switch-off line, so it counts as enabled. The whole text is
    // compared, down to the blank at the end of the last line, to show that nothing was written.
    const std::string old_entry = "[Desktop Entry]\nType=Application\nExec=\"/old/place/ostrivo\" \n";
    write_text(entry, old_entry);
    ASSERT_TRUE(apply_autostart(true).has_value());
    EXPECT_EQ(read_text(entry), old_entry);
}

}  // namespace
