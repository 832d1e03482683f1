/*
 * Drives the autostart store through its enable, query and disable calls and compares the outcome
 * with the desktop file on disk. The fixture points XDG_CONFIG_HOME at a scratch folder, so the
 * path it computes itself and the one the store uses have to meet there. Tests either let the
 * store write the entry and read back its bytes, or write an entry by hand and ask the store
 * whether it counts as enabled. Each body skips first where the platform is not Linux.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/autostart_store.h"
#include "platform/test_env.h"
#include "support/command.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Members are initialised in the order written: the folder first, because the variable and the
// entry path are taken from it, and the store last, with the variable already set. All of this
// happens before a test body can skip, so the store is also created on other platforms.
class XdgAutostartStore : public testing::Test {
protected:
    ScratchDir dir;
    ScopedEnv config_home{"XDG_CONFIG_HOME", dir.path().string()};
    fs::path entry = dir.path() / "autostart" / "Ostrivo.desktop";
    std::unique_ptr<AutostartStore> store = system_autostart_store();

    // Binary mode keeps the "\r\n" of a case as given.
    void write_entry(const std::string& text) {
        fs::create_directories(entry.parent_path());
        std::ofstream(entry, std::ios::binary) << text;
    }
};

TEST_F(XdgAutostartStore, EnableCreatesTheFolderAndQuotesTheProgram) {
    SKIP_UNLESS_LINUX("the XDG autostart file is the Linux store; Windows has the registry");
    ASSERT_FALSE(fs::exists(entry.parent_path()));
    EXPECT_EQ(store->query(), false);
    ASSERT_TRUE(store->enable("/opt/my apps/ostrivo").has_value());
    // The whole file is compared, including the space between the closing quote and the line end
    // of Exec.
    EXPECT_EQ(read_text(entry),
              "[Desktop Entry]\nType=Application\nName=Ostrivo\nExec=\"/opt/my apps/ostrivo\" \n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(store->query(), true);
    ASSERT_TRUE(store->disable().has_value());
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(store->query(), false);
}

TEST_F(XdgAutostartStore, ExecEscapesWhatTheLauncherWouldInterpret) {
    SKIP_UNLESS_LINUX("the XDG autostart file is the Linux store; Windows has the registry");
    // Inside quotes " ` $ \ take a backslash, % is doubled, and the value's own backslashes
    // and line breaks are escaped once more.
    ASSERT_TRUE(store->enable("/x/a\"b`c$d\\e%f\ng").has_value());
    // Two rounds of escaping: a quote becomes \" and then \\" in the file, a single backslash ends
    // up as four, and the line break as the two characters \n.
    EXPECT_NE(read_text(entry).find("Exec=\"/x/a\\\\\"b\\\\`c\\\\$d\\\\\\\\e%%f\\ng\" \n"), std::string::npos);
}

struct QueryCase {
    const char* name;
    std::string text;
    bool enabled;
    // GoogleTest prints the parameter through this, so a failure shows the case name.
    friend void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }
};

class XdgAutostartQuery : public XdgAutostartStore, public testing::WithParamInterface<QueryCase> {};

TEST_P(XdgAutostartQuery, ReadsPresenceAndApproval) {
    SKIP_UNLESS_LINUX("the XDG autostart file is the Linux store; Windows has the registry");
    write_entry(GetParam().text);
    EXPECT_EQ(store->query(), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XdgAutostartQuery,
    testing::Values(
        QueryCase{"exec_line", "[Desktop Entry]\nExec=/bin/ostrivo\n", true},
        QueryCase{"spaces_and_crlf", "[Desktop Entry]\r\n  Exec = /bin/ostrivo \r\n", true},
        QueryCase{"no_exec_line", "[Desktop Entry]\nName=Ostrivo\n", false},
        QueryCase{"empty_exec", "[Desktop Entry]\nExec=\n", false},
        QueryCase{"hidden", "[Desktop Entry]\nExec=/bin/ostrivo\nHidden=true\n", false},
        QueryCase{"gnome_disabled", "[Desktop Entry]\nExec=/bin/ostrivo\nX-GNOME-Autostart-enabled=false\n", false},
        QueryCase{"gnome_enabled", "[Desktop Entry]\nExec=/bin/ostrivo\nX-GNOME-Autostart-enabled=true\n", true},
        QueryCase{"exec_in_other_group", "[Desktop Action x]\nExec=/bin/ostrivo\n", false},
        QueryCase{"hidden_in_other_group", "[Desktop Entry]\nExec=/bin/ostrivo\n[Desktop Action x]\nHidden=true\n", true},
        QueryCase{"commented_out", "[Desktop Entry]\n#Exec=/bin/ostrivo\n", false},
        QueryCase{"empty_file", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(XdgAutostartStore, FallsBackToHomeConfig) {
    SKIP_UNLESS_LINUX("the XDG autostart file is the Linux store; Windows has the registry");
    // The store already exists when the variables change here, so the test passes only if the
    // folder is worked out at the call.
    ScopedEnv no_config{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv home{"HOME", dir.path().string()};
    ASSERT_TRUE(store->enable("/bin/ostrivo").has_value());
    EXPECT_TRUE(fs::exists(dir.path() / ".config" / "autostart" / "Ostrivo.desktop"));
}

TEST_F(XdgAutostartStore, UnusableFolderFailsEnable) {
    SKIP_UNLESS_LINUX("the XDG autostart file is the Linux store; Windows has the registry");
    // A file where the autostart folder belongs.
    std::ofstream(dir.path() / "autostart") << "x";
    EXPECT_FALSE(store->enable("/bin/ostrivo").has_value());
    // A path below a plain file counts as a failure for disable, not as an entry that is already
    // gone.
    EXPECT_FALSE(store->disable().has_value());
}

}  // namespace
