// verify, prune and the backup options that keep a folder's history healthy.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/path_text.h"
#include "support/command.h"
#include "support/tree.h"

namespace fs = std::filesystem;
using namespace test_tree;
using test_command::quote;

namespace {

// Gives each test its own temp folder, with the source in Docs and the archives in dest, and
// drives the real command line program.
class CliHistory : public testing::Test {
protected:
    // args goes to the command line as it is, so callers quote paths themselves with q().
    test_command::Result cli(const std::string& args) const {
        return test_command::run(quote(OSTRIVO_CLI_PATH) + " " + args);
    }
    std::string q(const std::string& name) const { return quote(tmp_ / name); }
    std::vector<std::string> archives() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(tmp_ / "dest"))
            if (e.path().extension() == ".7z") out.push_back(path_text(e.path().filename()));
        // The directory order is unspecified. The tests rely on names sorting by time, which puts
        // the oldest archive first.
        std::sort(out.begin(), out.end());
        return out;
    }
    void backup(const std::string& options) {
        // A little over a second, so that two runs in a row do not get the same time to the
        // second.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        const auto result = cli("backup " + q("Docs") + " " + q("dest") + " " + options);
        ASSERT_EQ(result.status, 0) << result.output;
    }
    TempDir tmp_;
};

TEST_F(CliHistory, UsageErrors) {
    // Neither Docs nor dest exists in this test, so status 2 instead of 1 shows that the arguments
    // are judged before the folders. The values cover a missing, a negative, a half numeric and a
    // non-numeric count.
    const std::vector<std::string> wrong = {
        "verify", "verify a b", "prune " + q("dest"), "prune " + q("dest") + " --keep",
        "prune " + q("dest") + " --keep -1", "prune " + q("dest") + " --keep 2x", "prune --keep 1",
        "prune " + q("dest") + " --keep 1 --bogus", "backup " + q("Docs") + " " + q("dest") + " --keep many"};
    for (const std::string& args : wrong) {
        const auto result = cli(args);
        EXPECT_EQ(result.status, 2) << args << "\n" << result.output;
        EXPECT_NE(result.output.find("Usage:"), std::string::npos) << args;
    }
}

TEST_F(CliHistory, VerifiedBackupsKeptToTheNewestChainsAndAFlippedByteFound) {
    make_tree(tmp_ / "Docs", {{"a.txt", "a"}, {"b.txt", std::string(5000, 'b')}});
    backup("");
    backup("--incremental");
    backup("--verify");
    write_file(tmp_ / "Docs/a.txt", "changed");
    // The fourth archive: two chains of a full and an incremental backup exist now, and keeping
    // one chain removes the first pair.
    backup("--incremental --verify --keep 1");
    const auto kept = archives();
    ASSERT_EQ(kept.size(), 2u);  // the newest full backup and the incremental one after it

    const auto sound = cli("verify " + q("dest"));
    EXPECT_EQ(sound.status, 0) << sound.output;
    EXPECT_NE(sound.output.find("Überprüfung erfolgreich: 2 Archive in Ordnung"), std::string::npos) << sound.output;

    // Starts a second chain beside the kept one, which gives prune something to remove.
    backup("--verify");
    backup("--incremental");  // nothing changed: an archive without entries
    const auto dry = cli("prune " + q("dest") + " --keep 1 --dry-run");
    EXPECT_EQ(dry.status, 0) << dry.output;
    // kept[0] is the full backup of the older chain. The dry run names it, but all four archives
    // must still be there afterwards.
    EXPECT_NE(dry.output.find("Würde gelöscht: " + path_text(tmp_ / "dest" / kept[0])), std::string::npos) << dry.output;
    EXPECT_EQ(archives().size(), 4u);
    const auto pruned = cli("prune " + q("dest") + " --keep 1");
    EXPECT_EQ(pruned.status, 0) << pruned.output;
    EXPECT_EQ(archives().size(), 2u);

    // Listed again after pruning, so this is the full backup of the remaining chain.
    const fs::path full = tmp_ / "dest" / archives().front();
    std::string bytes = read_file(full);
    // Flips a single bit 40 bytes before the end and leaves the file size as it was, so the damage
    // shows only in the content.
    bytes[bytes.size() - 40] = static_cast<char>(bytes[bytes.size() - 40] ^ 0x10);
    write_file(full, bytes);
    const auto damaged = cli("verify " + q("dest"));
    EXPECT_EQ(damaged.status, 1) << damaged.output;
    EXPECT_NE(damaged.output.find("Überprüfung fehlgeschlagen: 1 von 2 Archiven fehlerhaft"), std::string::npos)
        << damaged.output;
    // A missing folder is a failure of the run, not a usage error.
    EXPECT_EQ(cli("verify " + q("missing")).status, 1);
}

TEST_F(CliHistory, RunTakesTheProfilesHistorySettings) {
    make_tree(tmp_ / "Docs", {{"a.txt", "a"}});
    const auto json_path = [&](const std::string& name) {
        std::string out;
        // A backslash starts an escape in JSON, so C:\x has to be written as C:\\x.
        for (const char c : path_text(tmp_ / name)) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return out;
    };
    const std::string config = R"({"backups": [{"name": "P", "source_path": ")" + json_path("Docs") +
                               R"(", "destination_path": ")" + json_path("dest") +
                               R"(", "verify_after_backup": true, "keep_backups": 1}]})";
    write_file(tmp_ / "config.json", config);
    for (int i = 0; i < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        // The run takes config.json from its working directory, hence the change of folder before
        // the command.
        const auto result = test_command::run(test_command::in_folder(tmp_.path()) + quote(OSTRIVO_CLI_PATH) + " run");
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find("Archiv in Ordnung: "), std::string::npos) << result.output;
    }
    // The second run made a new full backup, and keep_backups of 1 removed the first.
    EXPECT_EQ(archives().size(), 1u);
}

}  // namespace
