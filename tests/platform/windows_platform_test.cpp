// What only the Windows build has: the logon-wide mutex seen from a second process, file
// times in 100 ns steps, and UTF-16 names, each through a backup and a restore.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/restore_job.h"
#include "archive/archive_fixture.h"
#include "archive/reader.h"
#include "backup/backup_run.h"
#include "platform/executable_path.h"
#include "platform/file_info.h"
#include "platform/instance_lock.h"
#include "platform/path_text.h"
#include "platform/temp_folder.h"
#include "platform/test_env.h"
#include "restore/extract_archive.h"
#include "support/command.h"
#include "support/tree.h"

namespace {

namespace fs = std::filesystem;
using namespace test_tree;

constexpr const char* kProbeVariable = "OSTRIVO_LOCK_PROBE";

// Runs in the second process only (started by the test below): "held" expects the mutex to
// be taken, "free" expects to take it.
TEST(WindowsInstanceLock, ProbeFromSecondProcess) {
    const char* expect = std::getenv(kProbeVariable);
    if (expect == nullptr || *expect == '\0') GTEST_SKIP() << "runs only when started by SecondProcessFindsTheMutex";
    auto lock = acquire_instance_lock();
    if (std::string(expect) == "held") {
        ASSERT_FALSE(lock.has_value());
        EXPECT_EQ(lock.error().kind, InstanceLockError::Kind::already_running);
    } else {
        EXPECT_TRUE(lock.has_value()) << lock.error().message;
    }
}

TEST(WindowsInstanceLock, SecondProcessFindsTheMutex) {
    auto self = executable_path();
    ASSERT_TRUE(self) << self.error();
    const auto probe = [&](const char* expect) {
        ScopedEnv variable{kProbeVariable, std::string(expect)};
        // This process may run as one shard of several; the probe is a whole run of one test.
        ScopedEnv shards{"GTEST_TOTAL_SHARDS", "1"};
        ScopedEnv shard{"GTEST_SHARD_INDEX", "0"};
        return test_command::run(test_command::quote(*self) +
                                 " --gtest_filter=WindowsInstanceLock.ProbeFromSecondProcess");
    };
    {
        auto lock = acquire_instance_lock();
        ASSERT_TRUE(lock.has_value()) << lock.error().message;
        const auto held = probe("held");
        EXPECT_EQ(held.status, 0) << held.output;
        EXPECT_NE(held.output.find("[  PASSED  ] 1 test"), std::string::npos) << held.output;
    }
    // Closing the only handle frees the name for the next start.
    const auto free = probe("free");
    EXPECT_EQ(free.status, 0) << free.output;
    EXPECT_NE(free.output.find("[  PASSED  ] 1 test"), std::string::npos) << free.output;
}

struct Cells {
    LogCell logs;
    LastBackupCell last_backup;
    ProgressCell progress{0.0f};
};

// Backs source up into dest and restores everything in dest into target, as the program does.
void backup_and_restore(const fs::path& source, const fs::path& dest, const fs::path& target) {
    Cells cells;
    const auto report = run_backup(path_text(source), path_text(dest), "", "", false, BackupMode::Full, cells.logs,
                                   cells.last_backup, cells.progress);
    ASSERT_TRUE(report.succeeded) << testing::PrintToString(cells.logs.get());
    LogCell log;
    ProgressCell progress{0.0f};
    SharedCell<bool> running{true};
    ASSERT_TRUE(run_restore(path_text(dest), path_text(target), log, progress, running, default_extractor()))
        << testing::PrintToString(log.get());
}

FileTime at(std::int64_t seconds, std::int64_t nanos) {
    return FileTime(std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos));
}

TEST(WindowsBackupRestore, ModificationTimesKeepTheir100NanosecondSteps) {
    TempDir tmp;
    // Last digit of the 100 ns count set, before and after 1970 and far ahead.
    const struct {
        const char* name;
        FileTime modified;
    } cases[] = {{"recent.txt", at(1'700'000'000, 123'456'700)},
                 {"odd_step.txt", at(1'234'567'890, 100)},
                 {"before_1970.txt", at(-86'400 * 365, 999'999'900)},
                 {"far_ahead.txt", at(4'102'444'800, 500'000'100)}};
    fs::create_directories(tmp / "src");
    for (const auto& c : cases) {
        write_file(tmp / "src" / c.name, c.name);
        ASSERT_TRUE(set_file_times(tmp / "src" / c.name, c.modified, std::nullopt, std::nullopt)) << c.name;
        const auto written = stat_path(tmp / "src" / c.name, true);
        ASSERT_TRUE(written);
        ASSERT_EQ(written->modified, c.modified) << c.name << ": the file system must keep 100 ns";
    }
    backup_and_restore(tmp / "src", tmp / "dest", tmp / "out");
    for (const auto& c : cases) {
        const auto restored = stat_path(tmp / "out" / c.name, true);
        ASSERT_TRUE(restored) << c.name;
        EXPECT_EQ(restored->modified, c.modified) << c.name;
        EXPECT_EQ(read_file(tmp / "out" / c.name), c.name);
    }
}

TEST(WindowsBackupRestore, NamesWithUmlautsAndCjkComeBackUnchanged) {
    TempDir tmp;
    const Tree tree = {{"Übersicht/Grüße an Jörg.txt", "umlauts"},
                       {"日本語/メモ 2024.txt", "cjk"},
                       {"中文/文件夹/说明.md", "nested cjk"},
                       {"한국어.txt", "hangul"},
                       {"emoji 😀/ß.txt", "outside the 16-bit range"},
                       {"ÄÖÜ äöü ß.txt", "mixed case umlauts"}};
    make_tree(tmp / "Quellordner äöü", tree);
    backup_and_restore(tmp / "Quellordner äöü", tmp / "Ziel 目标", tmp / "Wiederhergestellt 復元");
    EXPECT_EQ(read_tree(tmp / "Wiederhergestellt 復元"), read_tree(tmp / "Quellordner äöü"));
    EXPECT_EQ(list_files(tmp / "Wiederhergestellt 復元").size(), tree.size());
}

// Entry names that Windows would read as more than a plain name: a colon addresses a stream
// of another file and is refused; device names and trailing dots reach the disk as spelled.
TEST(WindowsExtraction, NamesAreTakenLiterallyOrRefused) {
    TempDir tmp;
    write_file(tmp / "payload", "payload");
    const struct {
        const char* name;
        bool refused;
        const char* on_disk;  // the file that must hold the payload afterwards
    } cases[] = {{"carrier.txt:hidden", true, nullptr},
                 {"sub/stream:$DATA", true, nullptr},
                 {"CON", false, "CON"},
                 {"nul.txt", false, "nul.txt"},
                 {"dots...", false, "dots..."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path archive = tmp / "a.7z", target = tmp / "target";
        fs::remove_all(test_support::long_capable(target));
        fs::create_directories(target);
        write_file(target / "carrier.txt", "carrier");
        ASSERT_FALSE(archive_test::pack(archive, {{tmp / "payload", c.name}}).error);
        const auto done = sevenz::extract_all(archive, target);
        EXPECT_EQ(done.has_value(), !c.refused);
        EXPECT_EQ(read_file(target / "carrier.txt"), "carrier");
        if (c.on_disk) EXPECT_EQ(read_file(test_support::long_capable(target / c.on_disk)), "payload");
    }
    // Such names go only in the prefixed form.
    fs::remove_all(test_support::long_capable(tmp / "target"));
}

}  // namespace

#endif  // _WIN32
