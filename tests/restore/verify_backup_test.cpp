/*
 * Makes a real backup and checks that verification accepts it, then damages the archive or its
 * sidecar and expects a refusal. Single archives go through verify_archive, which returns the
 * number of files or an error text; whole folders go through verify_backup_folder, which returns
 * success or failure and writes its findings to a log. The fixture's backup of three files is the
 * starting point for both, and the tests overwrite it in place.
 */
#include "restore/verify_backup.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <regex>

#include <gtest/gtest.h>

#include "backup/backup_run.h"
#include "backup/metadata.h"
#include "platform/path_text.h"
#include "support/command.h"
#include "support/tree.h"

namespace fs = std::filesystem;
using namespace test_tree;

namespace {

// The fixed seed gives the same bytes on every run, and such data hardly compresses, so it takes
// up nearly its full size in the archive.
std::string noise(std::size_t n) {
    std::mt19937 gen(7);
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(gen());
    return out;
}

// Removes the leading "[hh:mm:ss] " from each line, since the clock would make an exact comparison
// impossible.
std::vector<std::string> messages(const LogCell& logs) {
    static const std::regex stamp(R"(^\[\d\d:\d\d:\d\d\] )");
    std::vector<std::string> out;
    for (const auto& line : logs.get()) out.push_back(std::regex_replace(line, stamp, ""));
    return out;
}

// Each test gets its own backup, so one may spoil the files without affecting the next. A fatal
// failure in SetUp keeps the test body from running, so the bodies can rely on both paths.
class VerifyBackup : public testing::Test {
protected:
    void SetUp() override {
        make_tree(tmp_ / "Docs", {{"text.txt", std::string(20000, 'x')}, {"sub/noise.bin", noise(100000)}, {"leer", ""}});
        LogCell logs;
        LastBackupCell last;
        ProgressCell progress(0.0f);
        const BackupReport report = run_backup(path_text(tmp_ / "Docs"), path_text(tmp_ / "dest"), "", "", true,
                                               BackupMode::Full, logs, last, progress);
        ASSERT_TRUE(report.succeeded);
        archive_ = report.archive;
        // Swaps the last extension: "Docs_<time>.7z" becomes "Docs_<time>.FULL.json".
        sidecar_ = fs::path(archive_).replace_extension(".FULL.json");
        ASSERT_TRUE(fs::exists(sidecar_));
    }

    std::string bytes() const { return read_file(archive_); }

    TempDir tmp_;
    fs::path archive_, sidecar_;
};

TEST_F(VerifyBackup, SoundArchiveWithItsSidecarHolds) {
    const auto files = verify_archive(archive_);
    ASSERT_TRUE(files) << files.error();
    // The empty file counts, the folder "sub" does not.
    EXPECT_EQ(*files, 3u);
}

TEST_F(VerifyBackup, DamagedArchivesFail) {
    const std::string sound = bytes();
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Works on a copy and changes a single bit. Offsets count from the start of the file, whose
    // first 32 bytes are the start header: 32 + 60000 lands within the 100000 bytes of noise, and
    // size - 20 in the header at the end.
    const auto flipped = [&](std::size_t at) {
        std::string b = sound;
        b[at] = static_cast<char>(b[at] ^ 0x20);
        return b;
    };
    const Case cases[] = {
        {"a byte of stored data flipped", flipped(32 + 60000)},
        {"a byte of coded data flipped", flipped(40)},
        {"a byte of the header flipped", flipped(sound.size() - 20)},
        {"the last byte cut off", sound.substr(0, sound.size() - 1)},
        {"cut in half", sound.substr(0, sound.size() / 2)},
        {"only the start header", sound.substr(0, 32)},
    };
    for (const Case& c : cases) {
        // Every case replaces the archive but leaves the sidecar as the backup wrote it.
        write_file(archive_, c.bytes);
        const auto files = verify_archive(archive_);
        EXPECT_FALSE(files) << c.what;
    }
}

TEST_F(VerifyBackup, SidecarMustListExactlyTheArchivedFiles) {
    const auto original = read_metadata(sidecar_);
    ASSERT_TRUE(original);
    struct Case {
        const char* what;
        std::function<void(BackupMetadata&)> edit;
        // Text the error must contain, so a refusal for some other reason does not pass.
        std::string error_part;
    };
    const Case cases[] = {
        {"lists a file the archive lacks",
         [](BackupMetadata& m) { m.files.insert_or_assign("fehlt.txt", FileMetadata{1, {}}); }, "fehlt.txt"},
        {"lacks a file the archive holds", [](BackupMetadata& m) { m.files.erase("leer"); }, "leer"},
        {"gives another size", [](BackupMetadata& m) { m.files.find("text.txt")->second.size = 19999; }, "19999"},
    };
    for (const Case& c : cases) {
        // Starts from the unedited record each time; otherwise the edits would add up.
        BackupMetadata edited = *original;
        c.edit(edited);
        ASSERT_TRUE(save_metadata(edited, sidecar_));
        const auto files = verify_archive(archive_);
        ASSERT_FALSE(files) << c.what;
        EXPECT_NE(files.error().find(c.error_part), std::string::npos) << files.error();
    }
    write_file(sidecar_, "{\"timestamp\": ");
    EXPECT_FALSE(verify_archive(archive_)) << "an unreadable sidecar";
    // Keys spelled with "\\" name the same files.
    BackupMetadata native = *original;
    native.files.erase("sub/noise.bin");
    // The size has to be the real 100000, because a differing size is refused as shown above.
    native.files.insert_or_assign("sub\\noise.bin", FileMetadata{100000, {}});
    ASSERT_TRUE(save_metadata(native, sidecar_));
    EXPECT_TRUE(verify_archive(archive_));
}

// The 1999 date sorts the added archive before the fixture's own, which fixes the order of the log
// lines. It also counts 3 files, though packing "." adds folder entries.
TEST_F(VerifyBackup, FolderGivesALinePerArchiveAndASummary) {
    SKIP_WITHOUT_ORACLES();
    // Archives written by 7-Zip have folder entries and no sidecar; they hold too.
    const auto made = test_command::run(test_command::in_folder(tmp_ / "Docs") + "7zz a -t7z " +
                                        test_command::quote(tmp_ / "dest" / "Docs_1999-01-01_10-00-00.7z") + " .");
    ASSERT_EQ(made.status, 0) << made.output;
    LogCell log;
    ProgressCell progress(0.0f);
    EXPECT_TRUE(verify_backup_folder(tmp_ / "dest", log, progress));
    EXPECT_EQ(messages(log), (std::vector<std::string>{
                                 "2 Archive gefunden",
                                 archive_sound_line(tmp_ / "dest" / "Docs_1999-01-01_10-00-00.7z", 3),
                                 archive_sound_line(archive_, 3),
                                 "Überprüfung erfolgreich: 2 Archive in Ordnung",
                             }));
    EXPECT_EQ(progress.get(), 1.0f);

    std::string damaged = bytes();
    damaged.resize(damaged.size() - 5);
    write_file(archive_, damaged);
    LogCell again;
    EXPECT_FALSE(verify_backup_folder(tmp_ / "dest", again, progress));
    const auto lines = messages(again);
    // Count, sound archive, damaged archive, summary: the size is asserted first because the lines
    // are then read by index.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[2].starts_with("Fehler: " + path_text(archive_) + ": ")) << lines[2];
    EXPECT_EQ(lines[3], "Überprüfung fehlgeschlagen: 1 von 2 Archiven fehlerhaft");
}

// No archives at all is a success with a count of 0; only a folder that does not exist is a
// failure.
TEST(VerifyFolder, MissingFolderFailsAndAnEmptyOneHolds) {
    TempDir tmp;
    LogCell log;
    ProgressCell progress(0.0f);
    EXPECT_FALSE(verify_backup_folder(tmp / "missing", log, progress));
    EXPECT_EQ(messages(log), std::vector<std::string>{"Fehler: Backup-Verzeichnis existiert nicht"});
    LogCell empty;
    EXPECT_TRUE(verify_backup_folder(tmp.path(), empty, progress));
    EXPECT_EQ(messages(empty), (std::vector<std::string>{"0 Archive gefunden", "Überprüfung erfolgreich: 0 Archive in Ordnung"}));
}

}  // namespace
