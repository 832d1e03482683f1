/*
 * These tests fix how the files of one run are named: which names belong to a source name, how
 * much of a long source name goes into them, and which stamp a new run receives. The first two are
 * tables of plain strings. The third fills a temporary folder with files of earlier runs and
 * compares the archive, part file and sidecar paths proposed for the next run, which share one
 * stamp.
 */
#include "backup/run_files.h"

#include <gtest/gtest.h>

#include "common/local_time.h"
#include "platform/path_text.h"
#include "support/tree.h"

namespace fs = std::filesystem;
using namespace test_tree;

namespace {

// A name is own when the source name, an underscore, a complete stamp and one of the known endings
// follow each other with nothing between. That is why "Docs" does not claim the files of a source
// called "Docs_x". Case counts as well.
TEST(RunFiles, RecognisesOnlyItsOwnNames) {
    const struct {
        const char* name;
        bool own;
    } cases[] = {
        {"Docs_2026-01-19_14-03-22.7z", true},
        {"Docs_2026-01-19_14-03-22.7z.part", true},
        {"Docs_2026-01-19_14-03-22.FULL.json", true},
        {"Docs_2026-01-19_14-03-22.INCR.json", true},
        {"Docs_2026-01-19_14-03-22.json", false},
        {"Docs_2026-01-19_14-03-22.7z.bak", false},
        {"Docs_2026-01-19_14-03.7z", false},
        {"Docs_2026-01-19-14-03-22.7z", false},
        {"Docsx_2026-01-19_14-03-22.7z", false},
        {"Doc_2026-01-19_14-03-22.7z", false},
        {"Docs_x_2026-01-19_14-03-22.7z", false},
        {"docs_2026-01-19_14-03-22.7z", false},
        {"Docs.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_run_file_name(c.name, "Docs"), c.own) << c.name;
}

// The 225 bytes leave room for an underscore, a stamp of 19 characters and the 10 of ".FULL.json",
// 255 in all.
TEST(RunFiles, LongNamesAreCutAtACharacterBoundary) {
    EXPECT_EQ(run_name_base("Docs"), "Docs");
    EXPECT_EQ(run_name_base(std::string(225, 'a')), std::string(225, 'a'));
    EXPECT_EQ(run_name_base(std::string(226, 'a')), std::string(225, 'a'));
    std::string cjk;
    for (int i = 0; i < 76; ++i) cjk += "\xE6\x97\xA5";  // 228 bytes
    // 225 is exactly 75 characters of three bytes, so nothing more has to go.
    EXPECT_EQ(run_name_base(cjk), cjk.substr(0, 225));
    std::string mixed = "x" + cjk;  // 229 bytes: a cut at 225 would split a character
    // One byte and 74 characters make 223; a 75th would end at 226.
    EXPECT_EQ(run_name_base(mixed), mixed.substr(0, 223));
}

TEST(RunFiles, StampNeverGoesBackAndTakenNamesMoveItOn) {
    TempDir tmp;
    // Taken once and used for both the expected stamp and the call, so a second that passes in
    // between cannot make them differ.
    const auto now = std::chrono::system_clock::now();
    const std::string stamp_now = format_local_time("%Y-%m-%d_%H-%M-%S", now);
    struct Case {
        const char* name;
        std::vector<std::string> present;
        std::string stamp;  // expected; empty: the stamp of now
    };
    const Case cases[] = {
        {"empty folder", {}, ""},
        {"later run of the same name", {"Docs_2999-12-31_23-59-59.7z"}, "3000-01-01_00-00-00"},
        {"later part file", {"Docs_2100-02-28_23-59-59.7z.part"}, "2100-03-01_00-00-00"},
        {"later sidecar only", {"Docs_2030-06-30_12-00-59.INCR.json"}, "2030-06-30_12-01-00"},
        {"later run of another name", {"Other_2999-01-01_00-00-00.7z", "Docs_2999-01-01_00-00-00.txt"}, ""},
        {"several taken in a row",
         {"Docs_2999-12-31_23-59-58.7z", "Docs_2999-12-31_23-59-59.FULL.json", "Docs_3000-01-01_00-00-00.7z.part"},
         "3000-01-01_00-00-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A later file left from one case would push the stamp of the next ones on. This removes
        // the folder itself too, hence the line after it.
        fs::remove_all(tmp.path());
        fs::create_directories(tmp.path());
        for (const auto& name : c.present) write_file(tmp / name, "earlier");
        // "FULL" shows up in the sidecar name only; earlier files move the stamp on whatever their
        // kind.
        const auto files = name_run_files(tmp.path(), "Docs", "FULL", now);
        ASSERT_TRUE(files) << files.error().message();
        const std::string stamp = c.stamp.empty() ? stamp_now : c.stamp;
        EXPECT_EQ(path_text(files->archive.filename()), "Docs_" + stamp + ".7z");
        EXPECT_EQ(path_text(files->part.filename()), "Docs_" + stamp + ".7z.part");
        EXPECT_EQ(path_text(files->sidecar.filename()), "Docs_" + stamp + ".FULL.json");
    }
}

}  // namespace
