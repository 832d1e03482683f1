#include "backup/prune.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/path_text.h"
#include "support/tree.h"

namespace fs = std::filesystem;
using namespace test_tree;

namespace {

// Runs written as letters, one a day: F a full backup, I an incremental one.
std::vector<StoredBackup> runs(std::string_view kinds) {
    std::vector<StoredBackup> out;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        StoredBackup b;
        b.stamp = "2026-01-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "_10-00-00";
        b.full = kinds[i] == 'F';
        out.push_back(b);
    }
    return out;
}

TEST(BackupsToPrune, WholeChainsBeyondTheNewestOnes) {
    struct Case {
        const char* kinds;
        std::uint64_t keep;
        std::size_t spared;  // index of the run just written; npos for none
        std::size_t pruned;  // how many of the oldest go
    };
    constexpr std::size_t none = std::string::npos;
    const Case cases[] = {
        {"FIIFIF", 0, none, 0},  // 0 keeps everything
        {"FIIFIF", 1, none, 5}, {"FIIFIF", 2, none, 3}, {"FIIFIF", 3, none, 0}, {"FIIFIF", 9, none, 0},
        {"IIFIF", 1, none, 4},  // incremental runs before the first full one are a chain of their own
        {"IIFIF", 2, none, 2}, {"IIFIF", 3, none, 0},
        {"III", 1, none, 0},  // without a full backup no chain ends
        {"FIFIFI", 1, 5, 4},  // the usual case: the new run is the newest
        {"FIFIFI", 1, 1, 0},  // a new run stamped before newer ones (the clock went back) keeps its chain
        {"FIFIFI", 2, 3, 2},
    };
    for (const Case& c : cases) {
        const auto backups = runs(c.kinds);
        const std::string spared = c.spared == none ? "" : backups[c.spared].stamp;
        const auto pruned = backups_to_prune(backups, c.keep, spared);
        ASSERT_EQ(pruned.size(), c.pruned) << c.kinds << " keep " << c.keep;
        for (std::size_t i = 0; i < pruned.size(); ++i) EXPECT_EQ(pruned[i].stamp, backups[i].stamp);
    }
}

class PruneFolder : public testing::Test {
protected:
    void SetUp() override {
        // Three chains of Docs, each a full run and an incremental one; a full sidecar whose
        // archive is gone starts no chain; then everything that is not Docs' to delete.
        for (const char* name : {"Docs_2026-01-01_10-00-00.7z", "Docs_2026-01-01_10-00-00.FULL.json",
                                 "Docs_2026-01-02_10-00-00.7z", "Docs_2026-01-02_10-00-00.INCR.json",
                                 "Docs_2026-01-03_10-00-00.7z",  // its sidecar could not be written
                                 "Docs_2026-01-04_10-00-00.7z", "Docs_2026-01-04_10-00-00.FULL.json",
                                 "Docs_2026-01-05_10-00-00.FULL.json",  // its archive was removed by hand
                                 "Docs_2026-01-06_10-00-00.7z", "Docs_2026-01-06_10-00-00.FULL.json",
                                 "Docs_2026-01-07_10-00-00.7z", "Docs_2026-01-07_10-00-00.INCR.json",
                                 // not Docs' own
                                 "Docs_old_2026-01-01_10-00-00.7z", "Docs_old_2026-01-01_10-00-00.FULL.json",
                                 "Docs_2026-01-08_10-00-00.7z.part", "Docs_2026-01-01_10-00-00.7z.json",
                                 "Docs_2026-01-01_10-00-00.full.json", "Docs_2026-1-01_10-00-00.7z", "notes.txt",
                                 "Docs.7z"})
            write_file(tmp_ / name, "x");
        fs::create_directories(tmp_ / "Docs_2026-01-01_11-00-00.7z");
        if (links_possible(tmp_.path())) fs::create_symlink(tmp_ / "notes.txt", tmp_ / "Docs_2026-01-01_12-00-00.7z");
        before_ = names();
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(tmp_.path())) out.push_back(path_text(e.path().filename()));
        std::sort(out.begin(), out.end());
        return out;
    }

    std::vector<std::string> without(std::vector<std::string> gone) const {
        std::vector<std::string> out;
        for (const auto& name : before_)
            if (std::find(gone.begin(), gone.end(), name) == gone.end()) out.push_back(name);
        return out;
    }

    TempDir tmp_;
    std::vector<std::string> before_;
};

const std::vector<std::string> kOldestChain = {"Docs_2026-01-01_10-00-00.7z", "Docs_2026-01-01_10-00-00.FULL.json",
                                               "Docs_2026-01-02_10-00-00.7z", "Docs_2026-01-02_10-00-00.INCR.json",
                                               "Docs_2026-01-03_10-00-00.7z"};

TEST_F(PruneFolder, DeletesOnlyTheOlderChainsOfTheSourceName) {
    LogCell logs;
    const PruneReport report = prune_backups(tmp_.path(), "Docs", 2, {}, false, logs);
    EXPECT_EQ(report.removed, kOldestChain.size());
    EXPECT_EQ(report.failed, 0u);
    EXPECT_EQ(names(), without(kOldestChain));
    const LogLines lines = logs.get();
    ASSERT_EQ(lines.size(), kOldestChain.size());
    // The archive before its sidecar, oldest run first.
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].ends_with("] Altes Backup gelöscht: " + path_text(tmp_ / kOldestChain[i]))) << lines[i];

    // Nothing more to do with the same count; one chain less goes at keep 1, and the full
    // sidecar without an archive goes with the chain it sits in.
    EXPECT_EQ(prune_backups(tmp_.path(), "Docs", 2, {}, false, logs).removed, 0u);
    EXPECT_EQ(prune_backups(tmp_.path(), "Docs", 1, {}, false, logs).removed, 3u);
    std::vector<std::string> gone = kOldestChain;
    gone.insert(gone.end(), {"Docs_2026-01-04_10-00-00.7z", "Docs_2026-01-04_10-00-00.FULL.json",
                             "Docs_2026-01-05_10-00-00.FULL.json"});
    EXPECT_EQ(names(), without(gone));
}

TEST_F(PruneFolder, DryRunNamesWhatWouldGoAndDeletesNothing) {
    LogCell logs;
    const PruneReport report = prune_folder(tmp_.path(), 2, true, logs);
    EXPECT_EQ(report.removed, kOldestChain.size());  // Docs_old has one chain only
    EXPECT_EQ(names(), before_);
    const LogLines lines = logs.get();
    ASSERT_EQ(lines.size(), kOldestChain.size());
    EXPECT_TRUE(lines[0].ends_with("] Würde gelöscht: " + path_text(tmp_ / kOldestChain[0]))) << lines[0];

    // The whole folder, every source name on its own.
    EXPECT_EQ(prune_folder(tmp_.path(), 1, false, logs).removed, 8u);
    std::vector<std::string> gone = kOldestChain;
    gone.insert(gone.end(), {"Docs_2026-01-04_10-00-00.7z", "Docs_2026-01-04_10-00-00.FULL.json",
                             "Docs_2026-01-05_10-00-00.FULL.json"});
    EXPECT_EQ(names(), without(gone));
}

TEST(PruneErrors, MissingFolderIsReported) {
    TempDir tmp;
    LogCell logs;
    EXPECT_EQ(prune_folder(tmp / "missing", 1, false, logs).failed, 1u);
    EXPECT_EQ(prune_backups(tmp / "missing", "Docs", 1, {}, false, logs).failed, 1u);
    EXPECT_EQ(logs.get().size(), 2u);
}

}  // namespace
