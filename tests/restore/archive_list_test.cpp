/*
 * Checks how a backup folder is turned into an ordered list of archives, then into one display
 * line per archive, then into a heading with lines. Each test fills a fresh temporary folder with
 * files whose names carry all the meaning, since no real archive is ever written. Sidecars are
 * read through a function passed in by the caller, and a fake one here answers from a map. That
 * leaves the file names, the presence of a sidecar and the reader's answer as the inputs that
 * decide a line.
 */
#include "restore/archive_list.h"

#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/utf8.h"
#include "platform/path_text.h"

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// Owns a folder under the system's temporary path for the length of one test. Files are created
// directly in it; add makes no parent folders for a file, so a name with a slash in the middle
// needs its folder added first.
class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        path_ = fs::temp_directory_path() / ("ostrivo_list_" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code form reports a failed removal without throwing, which in a destructor
        // would end the whole test run.
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

    // A name ending in "/" becomes a folder, anything else an empty file.
    // Names are UTF-8; one that is not valid UTF-8 cannot be spelled on Windows and is left out there.
    void add(const std::string& name) const {
#ifdef _WIN32
        if (!is_valid_utf8(name)) return;
        // Names that differ only in case are one file there; the later spelling stays.
        std::error_code ec;
        fs::remove(path_ / path_from_text(name), ec);
#endif
        if (name.ends_with('/')) {
            // The slash is cut off first: "Docs_2024-01-15_10-00-00.7z/" makes a folder whose name
            // ends in ".7z".
            fs::create_directories(path_ / path_from_text(name.substr(0, name.size() - 1)));
        } else {
            std::ofstream(path_ / path_from_text(name)) << "x";
        }
    }

private:
    fs::path path_;
};

// Keeps the order of the paths, so the result can be compared with an expected listing.
std::vector<std::string> file_names(const std::vector<fs::path>& paths) {
    std::vector<std::string> names;
    for (const auto& p : paths) names.push_back(path_text(p.filename()));
    return names;
}

struct OrderCase {
    const char* what;
    std::vector<std::string> created;  // in this order
    std::vector<std::string> listed;
};

class ArchiveOrder : public ::testing::TestWithParam<OrderCase> {};

// The match covers order and count, so a name missing from the expected list must also be missing
// from the result. The parent check shows that full paths come back, not bare names.
TEST_P(ArchiveOrder, ListsCandidatesInRestoreOrder) {
    const OrderCase& c = GetParam();
    SCOPED_TRACE(c.what);
    TempFolder folder;
    for (const auto& name : c.created) folder.add(name);

    const auto archives = list_archives(folder.path());
    ASSERT_TRUE(archives.has_value()) << archives.error();
    EXPECT_THAT(file_names(*archives), ElementsAreArray(c.listed));
    for (const auto& p : *archives) EXPECT_EQ(p.parent_path(), folder.path());
}

// The expected orders fit a key made of the third-last and second-last parts between underscores,
// joined again by "_". My_Docs_2024-01-16_00-00-00 gives Docs_2024-01-16, which sorts before
// Lots_2024-01-01; with _INCR at the end the key is 2024-01-15_10-30-00, and digits sort before X.
// The time is outside the key: within one day the full name decides, ignoring case, so my_Docs at
// 12-00-00 precedes Your_Docs at 08-00-00. Names with fewer than three parts or an extension other
// than lower-case ".7z" are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveOrder,
    ::testing::Values(
        OrderCase{"by day whatever the creation order",
                  {"Docs_2024-01-15_10-30-00.7z", "Docs_2024-01-14_23-59-59.7z"},
                  {"Docs_2024-01-14_23-59-59.7z", "Docs_2024-01-15_10-30-00.7z"}},
        OrderCase{"one source before the other, each by day",
                  {"Beta_2024-01-01_10-00-00.7z", "Alpha_2024-01-02_10-00-00.7z", "Beta_2024-01-03_10-00-00.7z",
                   "Alpha_2024-01-01_10-00-00.7z"},
                  {"Alpha_2024-01-01_10-00-00.7z", "Alpha_2024-01-02_10-00-00.7z", "Beta_2024-01-01_10-00-00.7z",
                   "Beta_2024-01-03_10-00-00.7z"}},
        OrderCase{"only the last part of a source name is in the key",
                  {"Lots_2024-01-01_00-00-00.7z", "My_Docs_2024-01-16_00-00-00.7z"},
                  {"My_Docs_2024-01-16_00-00-00.7z", "Lots_2024-01-01_00-00-00.7z"}},
        OrderCase{"a marker after the time shifts the key to date and time",
                  {"X_2024-01-16_00-00-00.7z", "X_2024-01-15_10-30-00_INCR.7z"},
                  {"X_2024-01-15_10-30-00_INCR.7z", "X_2024-01-16_00-00-00.7z"}},
        OrderCase{"names that are no archives are left out",
                  {"notes.7z", "a_b.7z", "x_y_z.7Z", "x_y_z.zip", "x_y_z.7z.json", ".7z", "\xff_b_c.7z", "x_y_z.7z"},
                  {"x_y_z.7z"}},
        OrderCase{"an empty source name still gives three parts",
                  {"_2024-01-15_10-30-00.7z", "A_2024-01-14_10-30-00.7z"},
                  {"A_2024-01-14_10-30-00.7z", "_2024-01-15_10-30-00.7z"}},
        OrderCase{"a folder named like an archive is listed",
                  {"Docs_2024-01-15_10-00-00.7z/", "Docs_2024-01-14_10-00-00.7z"},
                  {"Docs_2024-01-14_10-00-00.7z", "Docs_2024-01-15_10-00-00.7z"}},
        OrderCase{"same day: by time of day",
                  {"Docs_2024-01-15_10-00-00.7z", "Docs_2024-01-15_09-00-00.7z", "Docs_2024-01-15_09-30-00.7z"},
                  {"Docs_2024-01-15_09-00-00.7z", "Docs_2024-01-15_09-30-00.7z", "Docs_2024-01-15_10-00-00.7z"}},
        OrderCase{"same key: names compared without regard to case",
                  {"Your_Docs_2024-01-15_08-00-00.7z", "my_Docs_2024-01-15_12-00-00.7z", "Docs_2024-01-15_09-00-00.7z",
                   "änne_Docs_2024-01-15_07-00-00.7z", "Ärger_Docs_2024-01-15_06-00-00.7z"},
                  {"Docs_2024-01-15_09-00-00.7z", "my_Docs_2024-01-15_12-00-00.7z", "Your_Docs_2024-01-15_08-00-00.7z",
                   "änne_Docs_2024-01-15_07-00-00.7z", "Ärger_Docs_2024-01-15_06-00-00.7z"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// A missing folder has a fixed message that callers can show as it is. An empty path must fail
// too, and a plain file given as the folder must yield some other text that is not empty.
TEST(ArchiveList, FolderErrors) {
    TempFolder folder;
    const auto missing = list_archives(folder.path() / "nowhere");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "Backup-Verzeichnis existiert nicht");
    EXPECT_FALSE(list_archives("").has_value());

    // Something that exists but cannot be listed reports the system's reason.
    folder.add("plain_file_x.7z");
    const auto not_a_folder = list_archives(folder.path() / "plain_file_x.7z");
    ASSERT_FALSE(not_a_folder.has_value());
    EXPECT_NE(not_a_folder.error(), "Backup-Verzeichnis existiert nicht");
    EXPECT_FALSE(not_a_folder.error().empty());
}

// A reader that accepts the sidecars it was told about, whatever they hold.
SidecarReader fake_reader(std::map<std::string, SidecarSummary> records) {
    // The lookup uses the file name alone and never touches the disk, so it would answer even for
    // a sidecar that does not exist.
    return [records = std::move(records)](const fs::path& p) -> std::optional<SidecarSummary> {
        const auto it = records.find(p.filename().string());
        if (it == records.end()) return std::nullopt;
        return it->second;
    };
}

struct LineCase {
    std::string archive;
    std::vector<std::string> beside;  // other files in the folder
    std::string line;
};

class ArchiveLine : public ::testing::TestWithParam<LineCase> {};

// The reader holds the same three records in every case, whichever files were created. The X case
// with nothing beside the archive therefore shows that a record is used only when the sidecar is
// really in the folder, and the Docs record, marked incremental, must have no effect on a line
// that says VOLL.
TEST_P(ArchiveLine, KindAndTime) {
    const LineCase& c = GetParam();
    TempFolder folder;
    folder.add(c.archive);
    for (const auto& name : c.beside) folder.add(name);
    const auto reader = fake_reader({
        {"X_2024-01-15_10-30-00_INCR.7z.json", {"2024-01-15 10:30:00", BackupMode::Incremental}},
        {"Y_2024-01-15_10-30-00_INCR.7z.json", {"2024-01-15 10:31:00", BackupMode::Full}},
        {"Docs_2024-01-15_10-30-00.INCR.json", {"2024-01-15 10:30:00", BackupMode::Incremental}},
    });
    EXPECT_EQ(archive_line_text(archive_list_line(folder.path() / c.archive, reader)), c.line);
}

// A sidecar named like the archive plus ".json" wins over the name: Y has INCR in its name but
// shows VOLL and 10:31:00 from its record. Without a usable one, the kind comes from a marker in
// the name, VOLL if there is none and also where FULL comes before INCR. The time text is the
// third-last and second-last parts with a space between, so Docs_2024-01-15_10-30-00 gives "Docs
// 2024-01-15", and an empty source name leaves two spaces after the kind.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveLine,
    ::testing::Values(
        // The backup's own sidecar has another name, so the file name decides.
        LineCase{"Docs_2024-01-15_10-30-00.7z",
                 {"Docs_2024-01-15_10-30-00.INCR.json"},
                 "• [VOLL] Docs 2024-01-15 - Docs_2024-01-15_10-30-00.7z"},
        LineCase{"X_2024-01-15_10-30-00_INCR.7z", {}, "• [INKR] 2024-01-15 10-30-00 - X_2024-01-15_10-30-00_INCR.7z"},
        LineCase{"X_2024-01-15_10-30-00_INCR.7z",
                 {"X_2024-01-15_10-30-00_INCR.7z.json"},
                 "• [INKR] 2024-01-15 10:30:00 - X_2024-01-15_10-30-00_INCR.7z"},
        LineCase{"Y_2024-01-15_10-30-00_INCR.7z",
                 {"Y_2024-01-15_10-30-00_INCR.7z.json"},
                 "• [VOLL] 2024-01-15 10:31:00 - Y_2024-01-15_10-30-00_INCR.7z"},
        // A sidecar the reader refuses falls back to the name.
        LineCase{"Z_2024-01-15_10-30-00_INCR.7z",
                 {"Z_2024-01-15_10-30-00_INCR.7z.json"},
                 "• [INKR] 2024-01-15 10-30-00 - Z_2024-01-15_10-30-00_INCR.7z"},
        LineCase{"Src_INCR_2024-01-15_10-30-00.7z", {}, "• [INKR] INCR 2024-01-15 - Src_INCR_2024-01-15_10-30-00.7z"},
        LineCase{"A_FULL_B_INCR_2024-01-15_10-30-00.7z", {}, "• [VOLL] INCR 2024-01-15 - A_FULL_B_INCR_2024-01-15_10-30-00.7z"},
        LineCase{"_2024-01-15_10-30-00.7z", {}, "• [VOLL]  2024-01-15 - _2024-01-15_10-30-00.7z"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// One folder passes through the states in turn: missing, without archives, with two. An error and
// an empty result both give no lines and differ only in the heading.
TEST(ArchiveListArea, HeadingAndLines) {
    TempFolder folder;
    const auto reader = fake_reader({});

    const auto missing = archive_list_area(folder.path() / "nowhere", reader);
    EXPECT_EQ(missing.heading, "Fehler beim Lesen des Ordners");
    EXPECT_THAT(missing.lines, IsEmpty());

    folder.add("notes.txt");
    const auto empty = archive_list_area(folder.path(), reader);
    EXPECT_EQ(empty.heading, "Keine Backup-Archive gefunden (.7z)");
    EXPECT_THAT(empty.lines, IsEmpty());

    // Added with the later day first, so the expected lines also show that the area sorts.
    folder.add("Docs_2024-01-15_10-30-00.7z");
    folder.add("Docs_2024-01-14_10-30-00.7z");
    const auto two = archive_list_area(folder.path(), reader);
    EXPECT_EQ(two.heading, "2 Archive gefunden:");
    EXPECT_THAT(two.lines, ElementsAreArray({"• [VOLL] Docs 2024-01-14 - Docs_2024-01-14_10-30-00.7z",
                                             "• [VOLL] Docs 2024-01-15 - Docs_2024-01-15_10-30-00.7z"}));
}

}  // namespace
