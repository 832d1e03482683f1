/*
 * Runs the built command line program as a separate process and checks its exit status, its output
 * and the files it leaves behind. Most tests build a source tree, back it up into dest, restore it
 * elsewhere and compare the two trees. Runs that add to one archive chain are kept more than a
 * second apart, so each gets its own time. The last tests write a config.json into the temp folder
 * and start the program from there.
 */
#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <functional>
#include <regex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/path_text.h"
#include "support/command.h"
#include "support/tree.h"

namespace fs = std::filesystem;
using namespace test_tree;
using test_command::quote;

namespace {

// An empty cwd leaves the command in the test's own working directory; otherwise a change of
// folder is put in front of it.
test_command::Result cli(const std::string& args, const fs::path& cwd = {}) {
    const std::string cd = cwd.empty() ? "" : test_command::in_folder(cwd);
    return test_command::run(cd + quote(OSTRIVO_CLI_PATH) + " " + args);
}

// Waits past a full second, because archive names hold the time only to the second and their order
// decides which archive is newer.
void next_second() { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }

class CliTest : public testing::Test {
protected:
    // The names in these tests are UTF-8, such as 日本.txt. A path built directly from a narrow
    // string would be read in the local code page on Windows.
    fs::path path(const std::string& name) const { return tmp_ / utf8_path(name); }
    // A path as a JSON string's content (backslashes doubled).
    std::string json_path(const std::string& name) const {
        // Handles backslashes alone, so a name with a quote or a control character would not give
        // valid JSON.
        std::string out;
        for (const char c : path_text(path(name))) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return out;
    }
    std::string q(const std::string& name) const { return quote(path(name)); }
    TempDir tmp_;
};

TEST_F(CliTest, ExitStatusSaysHowTheRunWent) {
    make_tree(path("src"), {{"a.txt", "a"}, {"sub/b.txt", "b"}});
    // The output is matched as a part, so a case does not depend on the rest of the text.
    struct Case {
        std::string args;
        int status;
        std::string output;  // a part of what it prints
    };
    // Status 0 is a run that worked, 1 one that started and failed, and 2 a command line that
    // could not be used. The first case also creates dest from the two files of src, while src
    // itself holds no archive, which the list and --until cases need.
    const std::vector<Case> cases = {
        {"backup " + q("src") + " " + q("dest"), 0, "Backup erfolgreich! 2 Dateien"},
        {"backup " + q("missing") + " " + q("dest"), 1, "Fehler: Quellordner existiert nicht"},
        {"backup " + q("src"), 2, "Usage:"},
        {"backup " + q("src") + " " + q("dest") + " --bogus", 2, "unknown option"},
        {"backup " + q("src") + " " + q("dest") + " --alt", 2, "needs a value"},
        {"", 2, "Usage:"},
        {"frobnicate", 2, "unknown command"},
        {"--help", 0, "ostrivo-cli restore BACKUP_DIR TARGET_DIR"},
        {"list " + q("missing"), 1, "Fehler beim Lesen des Ordners"},
        {"list " + q("src"), 0, "Keine Backup-Archive gefunden (.7z)"},
        {"restore " + q("missing") + " " + q("out"), 1, "Fehler: Backup-Verzeichnis existiert nicht"},
        {"restore " + q("src"), 2, "Usage:"},
        {"restore " + q("src") + " " + q("out") + " --only", 2, "--only needs at least one pattern"},
        {"restore " + q("src") + " " + q("out") + " --until", 2, "--until needs"},
        {"restore " + q("src") + " " + q("out") + " --until 2024-01-01", 1, "Fehler: Kein Archiv bis 2024-01-01"},
        {"files " + q("missing"), 1, "Fehler: Backup-Verzeichnis existiert nicht"},
        {"files", 2, "needs BACKUP_DIR"},
    };
    for (const auto& c : cases) {
        const auto result = cli(c.args);
        EXPECT_EQ(result.status, c.status) << c.args << "\n" << result.output;
        EXPECT_NE(result.output.find(c.output), std::string::npos) << c.args << "\n" << result.output;
    }
}

TEST_F(CliTest, SkippedEntriesGiveStatusThree) {
    // The guard below is needed as well: skipping happens at run time, but the socket calls have
    // to be kept from compiling on Windows.
    SKIP_UNLESS_LINUX("a socket in the file system is a POSIX thing");
#ifndef _WIN32
    make_tree(path("src"), {{"a.txt", "a"}});
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path("src/socket").c_str());
    // Binding is what creates the socket's entry in src. It is neither a file nor a folder, so the
    // backup has to pass over it.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const auto result = cli("backup " + q("src") + " " + q("dest"));
    ::close(fd);
    // Status 3 sets a backup with skipped entries apart from both success and failure.
    EXPECT_EQ(result.status, 3) << result.output;
    EXPECT_NE(result.output.find("übersprungen"), std::string::npos) << result.output;
#endif
}

TEST_F(CliTest, FullAndIncrementalBackupsRestoreToTheLatestTree) {
    // The five files include names outside ASCII and an empty file, so both go through packing and
    // restoring.
    make_tree(path("src"), {{"docs/brief.txt", "v1"}, {"docs/alt.txt", "old"}, {"gelöscht.txt", "deleted later"},
                            {"bilder/日本.txt", "x"}, {"leer.txt", ""}});
    ASSERT_EQ(cli("backup " + q("src") + " " + q("dest")).status, 0);

    next_second();
    // Grows from 2 to 9 bytes, so this file differs in size as well as in time.
    write_file(path("src/docs/brief.txt"), "v2 longer");
    write_file(path("src/neu.txt"), "added");
    fs::remove(path("src/gelöscht.txt"));
    ASSERT_EQ(cli("backup " + q("src") + " " + q("dest") + " --incremental").status, 0);

    next_second();
    // The time moved back counts as a change too.
    const auto earlier = fs::last_write_time(path("src/docs/alt.txt")) - std::chrono::hours(24 * 400);
    // "old" and "new" are both 3 bytes long, so only the time can give this change away. The
    // earlier time was read first, because writing sets a fresh one.
    write_file(path("src/docs/alt.txt"), "new");
    // Has to follow the write, which would otherwise overwrite the time set here.
    fs::last_write_time(path("src/docs/alt.txt"), earlier);
    // Again the same size, this time with a newer time.
    write_file(path("src/bilder/日本.txt"), "y");
    ASSERT_EQ(cli("backup " + q("src") + " " + q("dest") + " --incremental").status, 0);

    const auto listed = cli("list " + q("dest"));
    EXPECT_EQ(listed.status, 0);
    EXPECT_TRUE(listed.output.starts_with("3 Archive gefunden:\n")) << listed.output;

    // Neither out nor out/nested exists yet, so the restore has to create both.
    const auto restored = cli("restore " + q("dest") + " " + q("out/nested"));
    ASSERT_EQ(restored.status, 0) << restored.output;
    EXPECT_EQ(std::count(restored.output.begin(), restored.output.end(), '\n'), 9);
    Tree expected = read_tree(path("src"));
    expected.push_back({"gelöscht.txt", "deleted later"});  // deleted files come back from the full archive
    // The deleted file was appended at the end, but the trees are compared entry by entry, so the
    // list has to be put back into path order.
    std::sort(expected.begin(), expected.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    EXPECT_EQ(read_tree(path("out/nested")), expected);
}

// Each run's archive restores the source as it was at that run, from real full and
// incremental runs; files lists what such a restore writes, and --only narrows both.
TEST_F(CliTest, EveryRunIsARestorePoint) {
    make_tree(path("src"), {{"docs/brief.txt", "v1"}, {"docs/alt.txt", "old"}, {"gelöscht.txt", "deleted later"}});
    // states[i] is the source as it was at run i and is later matched with the i-th archive.
    std::vector<Tree> states;
    const auto backup = [&](const std::string& options) {
        // The source does not change between the run and the reading below, so the recorded tree
        // is what that archive has to give back.
        ASSERT_EQ(cli("backup " + q("src") + " " + q("dest") + options).status, 0);
        states.push_back(read_tree(path("src")));
        next_second();
    };
    backup("");
    write_file(path("src/docs/brief.txt"), "v2 longer");
    write_file(path("src/neu.txt"), "added");
    backup(" --incremental");
    // The time moved back counts as a change too.
    const auto earlier = fs::last_write_time(path("src/docs/alt.txt")) - std::chrono::hours(24 * 400);
    write_file(path("src/docs/alt.txt"), "new");
    fs::last_write_time(path("src/docs/alt.txt"), earlier);
    backup(" --incremental");
    // Removed right before a full backup on purpose of the comparison: a restore from the older
    // chain would bring the file back from its full archive, while the new full backup starts
    // without it.
    fs::remove(path("src/gelöscht.txt"));
    backup("");
    write_file(path("src/neu.txt"), "changed");
    backup(" --incremental");

    std::vector<std::string> archives;
    for (const auto& e : fs::directory_iterator(path("dest")))
        if (e.path().extension() == ".7z") archives.push_back(e.path().filename().string());
    // Sorting by name puts the archives in the order of the runs, which the index shared with
    // states depends on.
    std::sort(archives.begin(), archives.end());
    ASSERT_EQ(archives.size(), states.size());
    for (std::size_t i = 0; i < archives.size(); ++i) {
        // A separate folder for each restore, so that files left by an earlier one cannot hide a
        // missing file.
        const std::string out = "out" + std::to_string(i);
        // The named archive is itself included. With archives[2], for example, the first full
        // backup and both incremental ones after it are applied; archives[3] is the second full
        // backup.
        const auto restored = cli("restore " + q("dest") + " " + q(out) + " --until " + archives[i]);
        ASSERT_EQ(restored.status, 0) << restored.output;
        EXPECT_EQ(read_tree(path(out)), states[i]) << archives[i];
    }

    // archives[1] is the first incremental run, where brief.txt already reads "v2 longer", hence
    // the size 9. neu.txt exists at that point too and is left out only by the docs/ pattern.
    const auto files = cli("files " + q("dest") + " --until " + archives[1] + " docs/");
    ASSERT_EQ(files.status, 0) << files.output;
    EXPECT_THAT(files.output, testing::HasSubstr("           9  docs/brief.txt\n"));
    EXPECT_THAT(files.output, testing::HasSubstr("  docs/alt.txt\n"));
    EXPECT_THAT(files.output, testing::Not(testing::HasSubstr("neu.txt")));

    const auto only = cli("restore " + q("dest") + " " + q("part") + " --until " + archives[1] + " --only docs/brief.txt");
    ASSERT_EQ(only.status, 0) << only.output;
    // alt.txt was in the same folder at that time but does not match, so the folder comes back
    // with one file in it.
    EXPECT_EQ(read_tree(path("part")), (Tree{{"docs/", dir}, {"docs/brief.txt", "v2 longer"}}));
}

TEST_F(CliTest, ArchivesMadeBySevenZipRestoreThroughTheSamePath) {
    SKIP_WITHOUT_ORACLES();
    make_tree(path("one"), {{"a.txt", "first"}, {"b/c.txt", "kept"}});
    // Without b/c.txt, so that "kept" can only come from the first archive, while a.txt is in both
    // and the later one has to win.
    make_tree(path("two"), {{"a.txt", "second"}});
    fs::create_directories(path("dest"));
    // The times in the names give the order: the first ends just before midnight and the second
    // follows the next morning.
    for (const auto& [folder, name] : {std::pair{"one", "Docs_2024-01-14_23-59-59.7z"}, {"two", "Docs_2024-01-15_10-30-00.7z"}}) {
        // Packed from inside the folder with ".", so the entries are named a.txt and b/c.txt
        // without the folder in front.
        const auto made = test_command::run(test_command::in_folder(path(folder)) + "7zz a -t7z -m0=lzma2 " + quote(path("dest") / name) + " .");
        ASSERT_EQ(made.status, 0) << made.output;
    }
    const auto restored = cli("restore " + q("dest") + " " + q("out"));
    ASSERT_EQ(restored.status, 0) << restored.output;
    EXPECT_EQ(read_file(path("out/a.txt")), "second");
    EXPECT_EQ(read_file(path("out/b/c.txt")), "kept");
}

TEST_F(CliTest, RunTakesTheProfilesOfTheWorkingDirectory) {
    make_tree(path("src"), {{"a.txt", "a"}});
    // Two usable profiles with different destinations and an empty one between them, so the
    // folders that appear show which profiles ran.
    const std::string config = R"({"backups": [
        {"name": "Eins", "source_path": ")" + json_path("src") + R"(", "destination_path": ")" + json_path("d1") + R"("},
        {"name": "Leer", "source_path": "", "destination_path": ""},
        {"name": "Zwei", "source_path": ")" + json_path("src") + R"(", "destination_path": ")" + json_path("d2") + R"("}
    ]})";
    write_file(path("config.json"), config);

    const auto named = cli("run Zwei", tmp_.path());
    EXPECT_EQ(named.status, 0) << named.output;
    EXPECT_TRUE(fs::exists(path("d2")));
    // Naming a profile must leave the others alone, so d1 may not exist until the run without a
    // name.
    EXPECT_FALSE(fs::exists(path("d1")));

    const auto all = cli("run", tmp_.path());
    // One failing profile makes the whole run end with 1, although Eins still made its backup in
    // d1.
    EXPECT_EQ(all.status, 1) << all.output;  // the profile without folders fails
    EXPECT_NE(all.output.find("Fehler: Bitte Quell- und Zielpfad konfigurieren!"), std::string::npos);
    EXPECT_TRUE(fs::exists(path("d1")));

    // An unknown profile name is treated as a wrong command line, hence 2 and not 1.
    EXPECT_EQ(cli("run Niemand", tmp_.path()).status, 2);
}

// A config.json that is there but cannot be used runs nothing: the built-in profile would
// back up other folders than the user wrote.
TEST_F(CliTest, RunRefusesAConfigurationItCannotRead) {
    // Each case puts something unusable at config.json: JSON that breaks off, valid JSON behind a
    // UTF-8 byte order mark, and a folder of that name.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;
    } cases[] = {
        {"not JSON", [](const fs::path& file) { write_file(file, "{\"backups\": ["); }, ""},
        {"a byte order mark", [](const fs::path& file) { write_file(file, "\xEF\xBB\xBF{\"backups\": []}"); }, ""},
        {"a folder", [](const fs::path& file) { fs::create_directories(file); }, "not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, whether file or folder, and does nothing in the
        // first round, when there is none.
        fs::remove_all(path("config.json"));
        c.make(path("config.json"));
        const auto result = cli("run", tmp_.path());
        EXPECT_EQ(result.status, 1) << result.output;
        // The message has to name the command and the file, so that the user can tell which
        // configuration was refused.
        EXPECT_NE(result.output.find("ostrivo-cli run: config.json: "), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(c.reason), std::string::npos) << result.output;
        EXPECT_EQ(result.output.find("=="), std::string::npos) << result.output;  // no profile ran
    }
}

}  // namespace
