// Restores over chains of real archives where an entry changes kind from one archive to the
// next: the newest archive wins, and nothing the restore did not write is ever removed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/restore_job.h"
#include "archive/archive_fixture.h"
#include "platform/path_text.h"
#include "support/tree.h"
#include "worker_test_support.h"

namespace {

namespace fs = std::filesystem;
using test_tree::dir;
using test_tree::TempDir;
using test_tree::Tree;

using ArchiveFiles = std::vector<std::pair<std::string, std::string>>;  // name, content

struct Restored {
    std::vector<std::string> log;
    bool succeeded;
};

class RestoreChain : public testing::Test {
protected:
    // Writes the archives into the backup folder, named so that they are restored in the
    // order given.
    void make_archives(const std::vector<ArchiveFiles>& archives) {
        fs::create_directories(backups());
        for (std::size_t i = 0; i < archives.size(); ++i) {
            const fs::path src = tmp / ("src" + std::to_string(i));
            std::vector<sevenz::PackInput> inputs;
            for (const auto& [name, content] : archives[i]) {
                const fs::path file = src / test_tree::utf8_path(name);
                fs::create_directories(file.parent_path());
                test_tree::write_file(file, content);
                inputs.push_back({file, name});
            }
            ASSERT_FALSE(archive_test::pack(archive(i), inputs).error);
        }
    }
    fs::path archive(std::size_t i) const {
        return backups() / ("Docs_2024-01-0" + std::to_string(i + 1) + "_10-00-00.7z");
    }
    fs::path backups() const { return tmp / "backups"; }
    fs::path target() const { return tmp / "target"; }

    Restored restore() {
        LogCell log;
        ProgressCell progress{0.0f};
        SharedCell<bool> running{true};
        const bool ok =
            run_restore(path_text(backups()), path_text(target()), log, progress, running, default_extractor());
        return {log_texts(log), ok};
    }

    TempDir tmp;
};

struct ChainCase {
    const char* name;
    Tree before;  // the target's content before the restore
    std::vector<ArchiveFiles> archives;
    Tree after;
    int failing_archive = -1;  // the archive whose extraction fails, if one does
    const char* error = "";    // the start of its error
    friend void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }
};

class RestoreChainCase : public RestoreChain, public testing::WithParamInterface<ChainCase> {};

TEST_P(RestoreChainCase, EndsWithTheNewestStateOrStopsWhereItMust) {
    const ChainCase& c = GetParam();
    fs::create_directories(target());
    test_tree::make_tree(target(), c.before);
    make_archives(c.archives);
    const Restored restored = restore();
    EXPECT_EQ(test_tree::read_tree(target()), c.after);
    ASSERT_GE(restored.log.size(), 2u);
    EXPECT_EQ(restored.log.back(), "Wiederherstellung abgeschlossen");
    if (c.failing_archive < 0) {
        EXPECT_TRUE(restored.succeeded) << testing::PrintToString(restored.log);
        return;
    }
    EXPECT_FALSE(restored.succeeded);
    // The failed archive's two lines end the run; later archives are not extracted.
    const auto& log = restored.log;
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 3], "Entpacke: " + path_text(archive(static_cast<std::size_t>(c.failing_archive))));
    EXPECT_THAT(log[log.size() - 2], testing::StartsWith(std::string("Fehler: Fehler beim Entpacken: ") + c.error));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RestoreChainCase,
    testing::Values(
        ChainCase{"file_becomes_folder", {}, {{{"f", "1"}}, {{"f/g", "2"}}}, {{"f/", dir}, {"f/g", "2"}}},
        ChainCase{"folder_becomes_file",
                  {},
                  {{{"f/g", "1"}, {"f/h/i", "1"}}, {{"f", "2"}}},
                  {{"f", "2"}}},
        ChainCase{"file_folder_file",
                  {},
                  {{{"f", "1"}}, {{"f/g", "2"}}, {{"f", "3"}, {"k", "3"}}},
                  {{"f", "3"}, {"k", "3"}}},
        ChainCase{"folder_file_folder",
                  {},
                  {{{"d/f/g", "1"}}, {{"d/f", "2"}}, {{"d/f/h", "3"}}},
                  {{"d/", dir}, {"d/f/", dir}, {"d/f/h", "3"}}},
        // A folder that holds a file the restore did not write stays, and so does the file.
        ChainCase{"folder_with_other_files_stays",
                  {{"f/mine", "mine"}},
                  {{{"f/g", "1"}}, {{"f", "2"}}, {{"k", "3"}}},
                  {{"f/", dir}, {"f/g", "1"}, {"f/mine", "mine"}},
                  1,
                  "cannot create f"},
        // A file that was there before the restore is never removed to make way for a folder.
        ChainCase{"file_not_written_by_the_restore_stays",
                  {{"f", "mine"}},
                  {{{"f/g", "1"}}},
                  {{"f", "mine"}},
                  0,
                  "cannot create f/g"}),
    [](const auto& info) { return std::string(info.param.name); });

// The archive whose copy of a file is damaged leaves the good file in the target, and the
// run stops there as for any failed archive.
TEST_F(RestoreChain, DamagedArchiveKeepsTheGoodFile) {
    fs::create_directories(target());
    test_tree::make_tree(target(), {{"f.bin", "the good copy"}});
    make_archives({{{"a.txt", "1"}}, {{"f.bin", archive_test::random_bytes(200'000, 5)}}, {{"a.txt", "3"}}});
    std::string bytes = test_tree::read_file(archive(1));
    bytes[32 + 100'000] ^= 0x40;  // inside the stored data
    test_tree::write_file(archive(1), bytes);
    const Restored restored = restore();
    EXPECT_FALSE(restored.succeeded);
    EXPECT_EQ(test_tree::read_tree(target()), (Tree{{"a.txt", "1"}, {"f.bin", "the good copy"}}));
    const auto& log = restored.log;
    ASSERT_EQ(log.size(), 6u) << testing::PrintToString(log);
    EXPECT_EQ(log[3], "Entpacke: " + path_text(archive(1)));
    EXPECT_THAT(log[4], testing::StartsWith("Fehler: Fehler beim Entpacken: CRC error in f.bin"));
}

}  // namespace
