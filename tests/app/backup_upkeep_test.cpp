/*
 * Runs run_backup_with_upkeep on real folders in a temporary directory and checks what follows the
 * backup: the archive is verified, then older chains are pruned. The fixture fills the destination
 * with dated files before each test, and the log, last-backup and progress cells it owns are
 * shared by the runs within one test. The tests judge a run by its log texts, by the last-backup
 * cell and by the files left in the destination. One test follows runs that succeed, the other
 * runs that fail.
 */
#include "app/backup_upkeep.h"

#include <algorithm>
#include <chrono>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "platform/path_text.h"
#include "support/tree.h"

namespace fs = std::filesystem;
using namespace test_tree;

namespace {

// Strips the leading [hh:mm:ss] stamp so that lines compare with fixed texts; a line without a
// stamp passes unchanged.
std::vector<std::string> messages(const LogCell& logs) {
    static const std::regex stamp(R"(^\[\d\d:\d\d:\d\d\] )");
    std::vector<std::string> out;
    for (const auto& line : logs.get()) out.push_back(std::regex_replace(line, stamp, ""));
    return out;
}

class Upkeep : public testing::Test {
protected:
    void SetUp() override {
        make_tree(tmp_ / "Docs", {{"a.txt", "a"}, {"b/c.txt", "c"}});
        // Two older chains of the same source name, and one of another.
        fs::create_directories(tmp_ / "dest");
        // Only the names matter, each body is just {}. The FULL of the 1st and the INCR of the 2nd
        // form one chain, the FULL of the 3rd starts another.
        for (const char* name : {"Docs_2020-01-01_10-00-00.7z", "Docs_2020-01-01_10-00-00.FULL.json",
                                 "Docs_2020-01-02_10-00-00.7z", "Docs_2020-01-02_10-00-00.INCR.json",
                                 "Docs_2020-01-03_10-00-00.7z", "Docs_2020-01-03_10-00-00.FULL.json",
                                 "Other_2020-01-01_10-00-00.7z", "Other_2020-01-01_10-00-00.FULL.json"})
            write_file(tmp_ / "dest" / name, "{}");
    }

    BackupReport run(BackupMode mode, const BackupUpkeep& upkeep, const std::string& source = "Docs") {
        BackupInputs inputs;
        inputs.source_path = path_text(tmp_ / source);
        inputs.destination_path = path_text(tmp_ / "dest");
        inputs.backup_mode = mode;
        return run_backup_with_upkeep(inputs, upkeep, logs_, last_backup_, progress_);
    }
    bool exists(const std::string& name) const { return fs::exists(tmp_ / "dest" / name); }

    TempDir tmp_;
    LogCell logs_;
    // A known old value, so that a test can tell whether a run replaced it.
    LastBackupCell last_backup_{std::optional<std::string>("01.01.2020 10:00:00")};
    ProgressCell progress_{0.0f};
};

TEST_F(Upkeep, VerifiesThenKeepsTheNewestChains) {
    const BackupReport report = run(BackupMode::Full, {.verify_after_backup = true, .keep_backups = 2});
    ASSERT_TRUE(report.succeeded);
    const auto lines = messages(logs_);
    const auto success = std::find_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("Backup erfolgreich!"); });
    ASSERT_NE(success, lines.end());
    // success[1] and success[2] are read next, so at least three lines must remain from the
    // success line on.
    ASSERT_GE(lines.end() - success, 3);
    EXPECT_EQ(success[1], kVerifyingText);
    EXPECT_EQ(success[2], "Archiv in Ordnung: " + path_text(report.archive) + " (2 Dateien)");
    EXPECT_NE(last_backup_.get(), std::optional<std::string>("01.01.2020 10:00:00"));

    // The chain of the 1st and 2nd goes, with a line per file; the 3rd and the new run stay.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("Altes Backup gelöscht: "); }), 4);
    // Four deletions are two archives and their two sidecars. With keep_backups at 2, the new run
    // and the 3rd fill the quota.
    EXPECT_FALSE(exists("Docs_2020-01-01_10-00-00.7z"));
    EXPECT_FALSE(exists("Docs_2020-01-02_10-00-00.INCR.json"));
    EXPECT_TRUE(exists("Docs_2020-01-03_10-00-00.7z"));
    EXPECT_TRUE(fs::exists(report.archive));
    EXPECT_TRUE(exists("Other_2020-01-01_10-00-00.7z"));

    // An incremental run belongs to the newest chain: keeping one keeps it with its full run.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // The pause before this run takes it into a later second, since the names carry time only to
    // the second.
    const BackupReport incremental = run(BackupMode::Incremental, {.keep_backups = 1});
    ASSERT_TRUE(incremental.succeeded);
    EXPECT_FALSE(exists("Docs_2020-01-03_10-00-00.7z"));
    EXPECT_TRUE(fs::exists(report.archive));
    EXPECT_TRUE(fs::exists(incremental.archive));
}

TEST_F(Upkeep, AFailedRunOrVerificationPrunesNothingAndLeavesTheLastBackup) {
    const auto count_files = [&] {
        return std::distance(fs::directory_iterator(tmp_ / "dest"), fs::directory_iterator());
    };
    const auto before = count_files();
    EXPECT_FALSE(run(BackupMode::Full, {.keep_backups = 1}, "missing").succeeded);
    EXPECT_EQ(count_files(), before);

    BackupUpkeep failing{.verify_after_backup = true, .keep_backups = 1};
    // Stands in for the real check, so the backup itself succeeds and only the verification fails.
    failing.verify = [](const fs::path&) -> std::expected<std::uint64_t, std::string> {
        return std::unexpected(std::string("CRC error in a.txt (damaged archive)"));
    };
    const BackupReport report = run(BackupMode::Full, failing);
    EXPECT_FALSE(report.succeeded);
    // The error is the last line, so no deletion was logged after it.
    EXPECT_EQ(messages(logs_).back(), "Fehler: Überprüfung fehlgeschlagen: CRC error in a.txt (damaged archive)");
    EXPECT_EQ(last_backup_.get(), std::optional<std::string>("01.01.2020 10:00:00"));
    // The new archive and its sidecar are there; nothing older went.
    EXPECT_EQ(count_files(), before + 2);
}

}  // namespace
