// Restores of a chosen point, of some files, and beside existing files, over real archives:
// the target ends with exactly the source's state at that point, restricted to the choice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/restore_job.h"
#include "archive/archive_fixture.h"
#include "platform/path_text.h"
#include "restore/restore_point.h"
#include "support/tree.h"
#include "worker_test_support.h"

namespace {

namespace fs = std::filesystem;
using test_tree::dir;
using test_tree::TempDir;
using test_tree::Tree;

// One archive of the test folder. It holds what that run packed, not the full state of the source,
// which for an incremental run has to be put together from the chain.
struct BackupRun {
    std::string name;  // archive file name
    // Chooses the ending of the sidecar that SetUp writes, which tells the restore where a chain
    // begins.
    bool full;
    std::vector<std::pair<std::string, std::string>> files;  // what the run packed
};

// Docs: a full run, two incremental ones, a full run after "b" was deleted, one more
// incremental. Other: a source of another name in the same folder, whose full run falls
// between Docs' runs.
const std::vector<BackupRun> kRuns = {
    {"Docs_2024-01-01_10-00-00.7z", true, {{"a", "1"}, {"b", "1"}, {"sub/c", "1"}}},
    {"Docs_2024-01-02_10-00-00.7z", false, {{"a", "2"}}},
    {"Other_2024-01-02_12-00-00.7z", true, {{"a", "other"}}},
    {"Docs_2024-01-03_10-00-00.7z", false, {{"sub/d", "3"}}},
    {"Docs_2024-01-04_10-00-00.7z", true, {{"a", "4"}, {"sub/c", "1"}, {"sub/d", "3"}}},
    {"Docs_2024-01-05_10-00-00.7z", false, {{"sub/c", "5"}}},
};

// Packs the runs above into a fresh backup folder for each test, so a test may delete archives
// without affecting the others.
class RestorePoints : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(backups());
        for (std::size_t i = 0; i < kRuns.size(); ++i) {
            const BackupRun& run = kRuns[i];
            // Each run has its own source folder, so the versions of a file stay apart: src0/a
            // holds "1" and src1/a holds "2".
            const fs::path src = tmp / ("src" + std::to_string(i));
            std::vector<sevenz::PackInput> inputs;
            for (const auto& [name, content] : run.files) {
                const fs::path file = src / test_tree::utf8_path(name);
                fs::create_directories(file.parent_path());
                test_tree::write_file(file, content);
                inputs.push_back({file, name});
            }
            // A fatal failure here leaves SetUp, and the test body is then not run on an
            // incomplete folder.
            ASSERT_FALSE(archive_test::pack(backups() / run.name, inputs).error);
            // The run's own sidecar names the kind; its content is not read for that.
            const std::string stem = run.name.substr(0, run.name.size() - 3);
            // Cutting the three characters of ".7z" turns Docs_2024-01-01_10-00-00.7z into
            // Docs_2024-01-01_10-00-00.FULL.json.
            test_tree::write_file(backups() / (stem + (run.full ? ".FULL.json" : ".INCR.json")), "{}");
        }
        fs::create_directories(target());
    }

    fs::path backups() const { return tmp / "backups"; }
    fs::path target() const { return tmp / "target"; }

    // Calls run_restore directly on the test's thread, so the log is complete on return. It begins
    // with the archive count, without the start line that start_restore logs. Tests that expect a
    // failure must pass false; progress is then not checked.
    std::vector<std::string> restore(const RestoreChoice& choice, bool expect_success = true) {
        LogCell log;
        ProgressCell progress{0.0f};
        SharedCell<bool> running{true};
        const bool ok = run_restore(path_text(backups()), path_text(target()), log, progress, running,
                                    default_extractor(), choice);
        EXPECT_EQ(ok, expect_success);
        if (expect_success) {
            EXPECT_FLOAT_EQ(progress.get(), 1.0f);
        }
        return log_texts(log);
    }

    TempDir tmp;
};

struct PointCase {
    const char* name;
    // An archive's file name; the cases use it both with and without ".7z".
    std::string until;
    // The complete target, folders included, so a file too many fails the case just as a missing
    // one does.
    Tree after;
    // Found by the test library when it prints the parameter, so a failure shows the case's name
    // instead of raw bytes.
    friend void PrintTo(const PointCase& c, std::ostream* os) { *os << c.name; }
};

class RestorePointCase : public RestorePoints, public testing::WithParamInterface<PointCase> {};

// Only the point is chosen; the selection and the handling of existing files keep their defaults.
// For the newest point, the full run of the 4th gives a=4, sub/c=1 and sub/d=3, then the 5th sets
// sub/c to 5. The first chain plays no part, or "b" would come back.
TEST_P(RestorePointCase, RestoresTheStateAsOfThePoint) {
    const PointCase& c = GetParam();
    restore({.until = c.until});
    EXPECT_EQ(test_tree::read_tree(target()), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, RestorePointCase,
    testing::Values(
        PointCase{"first_full", "Docs_2024-01-01_10-00-00.7z", {{"a", "1"}, {"b", "1"}, {"sub/", dir}, {"sub/c", "1"}}},
        PointCase{"middle_of_first_chain", "Docs_2024-01-02_10-00-00",
                  {{"a", "2"}, {"b", "1"}, {"sub/", dir}, {"sub/c", "1"}}},
        // The other source's full run between them does not cut Docs' chain.
        PointCase{"after_another_sources_full", "Docs_2024-01-03_10-00-00.7z",
                  {{"a", "2"}, {"b", "1"}, {"sub/", dir}, {"sub/c", "1"}, {"sub/d", "3"}}},
        // "b" was deleted before the second full run: it is not restored.
        PointCase{"second_full", "Docs_2024-01-04_10-00-00.7z", {{"a", "4"}, {"sub/", dir}, {"sub/c", "1"}, {"sub/d", "3"}}},
        PointCase{"newest", "Docs_2024-01-05_10-00-00.7z", {{"a", "4"}, {"sub/", dir}, {"sub/c", "5"}, {"sub/d", "3"}}},
        PointCase{"other_source", "Other_2024-01-02_12-00-00.7z", {{"a", "other"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Works in two halves: first with both sources in the folder, then with Docs alone, since a time
// is accepted only when it cannot mean two sources.
TEST_F(RestorePoints, PointsAreFoundByNameOrTime) {
    const auto archives = list_archives(backups());
    ASSERT_TRUE(archives);
    const auto points = restore_points(*archives, light_sidecar_reader());
    // Folds the found index and the error text into one string, so both outcomes can be compared
    // in the same way.
    const auto name_of = [&](std::string_view wanted) -> std::string {
        const auto found = find_restore_point(points, wanted);
        return found ? path_text(points[*found].archive.filename()) : "error: " + found.error();
    };
    EXPECT_EQ(name_of("Docs_2024-01-03_10-00-00.7z"), "Docs_2024-01-03_10-00-00.7z");
    EXPECT_EQ(name_of("Other_2024-01-02_12-00-00"), "Other_2024-01-02_12-00-00.7z");
    // Times need one source name in the folder.
    EXPECT_THAT(name_of("2024-01-03"), testing::HasSubstr("mehrerer Quellen"));
    EXPECT_THAT(name_of("Docs_2024-01-09_10-00-00.7z"), testing::StartsWith("error: Kein Archiv namens"));

    fs::remove(backups() / "Other_2024-01-02_12-00-00.7z");
    fs::remove(backups() / "Other_2024-01-02_12-00-00.FULL.json");
    // The points have to be built again, because the earlier list still contains the removed
    // archive.
    const auto docs = restore_points(*list_archives(backups()), light_sidecar_reader());
    const auto time_of = [&](std::string_view wanted) -> std::string {
        const auto found = find_restore_point(docs, wanted);
        return found ? docs[*found].stamp : "error: " + found.error();
    };
    // A date alone covers its whole day, so the run at 10:00 on the 3rd counts.
    EXPECT_EQ(time_of("2024-01-03"), "2024-01-03_10-00-00");
    // One minute before that run, the latest point not after the given time is the one of the 2nd.
    EXPECT_EQ(time_of("2024-01-03 09:59"), "2024-01-02_10-00-00");
    EXPECT_EQ(time_of("2024-01-03_10-00-00"), "2024-01-03_10-00-00");
    // A bare year is accepted too, and a time after the last run gives the newest point.
    EXPECT_EQ(time_of("2030"), "2024-01-05_10-00-00");
    // Earlier than the first run, so there is nothing to fall back on and the lookup fails.
    EXPECT_THAT(time_of("2023-12-31"), testing::StartsWith("error: Kein Archiv bis"));
}

TEST_F(RestorePoints, UnknownPointFailsBeforeAnythingIsWritten) {
    const auto log = restore({.until = "Docs_2030-01-01_10-00-00.7z"}, false);
    // The count covers both sources, as it is logged before the point is looked up.
    EXPECT_THAT(log, testing::ElementsAre("6 Archive gefunden", testing::StartsWith("Fehler: Kein Archiv namens")));
    EXPECT_TRUE(test_tree::read_tree(target()).empty());
}

struct PartialCase {
    const char* name;
    // One string may hold several patterns separated by commas, as in "a,*d".
    std::vector<std::string> patterns;
    std::vector<std::string> paths;  // checked in the tree
    Tree after;
    // File names in the order the log reports them, which is the order of the chain.
    std::vector<std::string> skipped;  // archives of the chain that hold nothing selected
    friend void PrintTo(const PartialCase& c, std::ostream* os) { *os << c.name; }
};

class PartialRestoreCase : public RestorePoints, public testing::WithParamInterface<PartialCase> {};

// Over the newest point: the second full run and the incremental one after it.
TEST_P(PartialRestoreCase, WritesExactlyTheSelection) {
    const PartialCase& c = GetParam();
    auto selection = RestoreSelection::from_patterns(c.patterns);
    ASSERT_TRUE(selection);
    // Paths add to what the patterns select. With an empty pattern list, as in
    // checked_in_the_tree, they are the whole selection.
    for (const auto& path : c.paths) selection->add_path(path);
    const auto log = restore({.until = "Docs_2024-01-05_10-00-00.7z", .selection = *selection});
    EXPECT_EQ(test_tree::read_tree(target()), c.after);
    std::vector<std::string> skipped;
    // A skip line ends with the archive's path. Reading the whole line as a path and taking its
    // last part therefore gives the bare file name.
    for (const auto& line : log)
        if (line.starts_with("Übersprungen")) skipped.push_back(path_text(fs::path(line).filename()));
    EXPECT_EQ(skipped, c.skipped) << testing::PrintToString(log);
}

// The archive of the 5th holds only sub/c, so it is skipped when just sub/d or "a" is wanted. "*d"
// finds sub/d although it names no folder. A selection that matches nothing skips both archives,
// yet the restore still counts as successful.
INSTANTIATE_TEST_SUITE_P(
    Selections, PartialRestoreCase,
    testing::Values(PartialCase{"one_folder", {"sub/"}, {}, {{"sub/", dir}, {"sub/c", "5"}, {"sub/d", "3"}}, {}},
                    PartialCase{"one_file", {"sub/d"}, {}, {{"sub/", dir}, {"sub/d", "3"}}, {"Docs_2024-01-05_10-00-00.7z"}},
                    PartialCase{"name_pattern", {"a,*d"}, {}, {{"a", "4"}, {"sub/", dir}, {"sub/d", "3"}},
                                {"Docs_2024-01-05_10-00-00.7z"}},
                    PartialCase{"checked_in_the_tree", {}, {"sub/c"}, {{"sub/", dir}, {"sub/c", "5"}}, {}},
                    PartialCase{"nothing_matches", {"*.none"}, {}, {},
                                {"Docs_2024-01-04_10-00-00.7z", "Docs_2024-01-05_10-00-00.7z"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestorePoints, KeepingExistingFilesNeverOverwrites) {
    // Both sub/c and its first alternative name are taken, which forces the numbered name "sub/c
    // (restored 2)".
    test_tree::make_tree(target(), {{"a", "mine"}, {"sub/c", "mine too"}, {"sub/c (restored)", "an older copy"}});
    const auto log = restore({.until = "Docs_2024-01-05_10-00-00.7z", .keep_existing = true});
    EXPECT_THAT(log, testing::Contains("Vorhandene Dateien bleiben erhalten"));
    // Later archives of the run replace what earlier ones restored, never what was there.
    EXPECT_EQ(test_tree::read_tree(target()), (Tree{{"a", "mine"},
                                                    {"a (restored)", "4"},
                                                    {"sub/", dir},
                                                    {"sub/c", "mine too"},
                                                    {"sub/c (restored 2)", "5"},
                                                    {"sub/c (restored)", "an older copy"},
                                                    {"sub/d", "3"}}));
}

}  // namespace
