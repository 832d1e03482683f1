// Every file-system call a backup run makes can fail: open, stat, read, write, rename and
// fsync are made to fail on a chosen call, and each run must end in its own line, never in
// success over lost files, never in a crash.
#include "backup/backup_run.h"

#include <regex>

#include <gtest/gtest.h>

#include "backup/metadata.h"
#include "platform/fault_injection.h"
#include "platform/path_text.h"
#include "support/command.h"
#include "support/tree.h"

namespace fs = std::filesystem;
using namespace test_tree;

namespace {

struct RunResult {
    BackupReport report;
    std::vector<std::string> lines;  // without their time stamps
};

RunResult backup(const fs::path& source, const fs::path& destination) {
    LogCell logs;
    LastBackupCell last_backup;
    ProgressCell progress(0.0f);
    RunResult out;
    out.report = run_backup(path_text(source), path_text(destination), "", "", false, BackupMode::Full, logs, last_backup,
                            progress);
    static const std::regex stamp(R"(^\[\d\d:\d\d:\d\d\] )");
    for (const auto& line : logs.get()) out.lines.push_back(std::regex_replace(line, stamp, ""));
    return out;
}

// Bytes that do not compress, so each file is read in two steps of the writer's buffer.
std::string noise(std::size_t n, std::uint32_t seed) {
    std::string out(n, '\0');
    for (char& c : out) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        c = static_cast<char>(seed);
    }
    return out;
}

struct FaultCase {
    const char* name;
    FaultPoint point;
    int call;  // 1: the first call of the run; negative: counted back from its last (-1 the last)
    bool sticky;
    std::errc error;
    int status;            // 0 success, 1 failure, 3 success with skipped files
    std::string line;      // a line that must appear, from its start
};

class FaultPoints : public testing::TestWithParam<FaultCase> {
protected:
    void TearDown() override { disarm_faults(); }
};

TEST_P(FaultPoints, RunEndsInItsLine) {
    const FaultCase& c = GetParam();
    TempDir tmp;
    const fs::path source = tmp / "Quelle";
    const Tree files = {{"a.bin", noise(1536 * 1024, 1)}, {"b.bin", noise(1536 * 1024, 2)}, {"c.bin", noise(1536 * 1024, 3)}};
    make_tree(source, files);

    // A clean run first, to count the calls the same run makes.
    const std::uint64_t before = fault_point_calls(c.point);
    ASSERT_TRUE(backup(source, tmp / "clean").report.succeeded);
    const auto calls = static_cast<std::int64_t>(fault_point_calls(c.point) - before);
    const std::int64_t nth = c.call > 0 ? c.call : calls + 1 + c.call;
    ASSERT_GE(nth, 1) << calls << " calls";

    const fs::path destination = tmp / "Ziel";
    arm_fault(c.point, static_cast<std::uint64_t>(nth), std::make_error_code(c.error), c.sticky);
    const RunResult run = backup(source, destination);
    disarm_faults();

    std::string log;
    for (const auto& line : run.lines) log += line + "\n";
    const int status = !run.report.succeeded ? 1 : run.report.skipped > 0 ? 3 : 0;
    EXPECT_EQ(status, c.status) << log;
    EXPECT_TRUE(std::any_of(run.lines.begin(), run.lines.end(), [&](const std::string& l) { return l.starts_with(c.line); }))
        << c.line << "\n" << log;

    std::vector<fs::path> archives;
    for (const auto& entry : fs::directory_iterator(destination))
        if (entry.path().extension() == ".7z") archives.push_back(entry.path());
    const bool incomplete = std::any_of(run.lines.begin(), run.lines.end(),
                                        [](const std::string& l) { return l.starts_with("Backup unvollständig! "); });
    if (status == 1 && !incomplete) {
        EXPECT_TRUE(archives.empty()) << "a failed run left a name that looks finished\n" << log;
        return;
    }
    // A finished archive: sound, and every file is in it or was named as skipped.
    ASSERT_EQ(archives.size(), 1u) << log;
    const fs::path out = tmp / "restored";
    if (test_command::oracles_available) {
        const auto extracted =
            test_command::run("7zz x -y -o" + test_command::quote(out) + " " + test_command::quote(archives[0]));
        ASSERT_EQ(extracted.status, 0) << extracted.output;
    }
    for (const auto& file : files) {
        const bool warned = std::any_of(run.lines.begin(), run.lines.end(), [&](const std::string& l) {
            return l.starts_with("Warnung: ") && l.find(file.path + " übersprungen: ") != std::string::npos;
        });
        if (!test_command::oracles_available) continue;
        if (fs::exists(out / file.path))
            EXPECT_EQ(read_file(out / file.path), file.content) << file.path;
        else
            EXPECT_TRUE(warned || incomplete) << file.path << " is lost without a word\n" << log;
    }
}

using std::errc;
INSTANTIATE_TEST_SUITE_P(
    Calls, FaultPoints,
    testing::Values(
        FaultCase{"open_first", FaultPoint::open, 1, false, errc::io_error, 3, "Warnung: "},
        FaultCase{"open_last", FaultPoint::open, -1, false, errc::permission_denied, 3, "Warnung: "},
        // The walk reads the source, then each of its three files; the writer reads each
        // file again as it opens it.
        FaultCase{"stat_of_the_source", FaultPoint::stat, 1, false, errc::io_error, 1, "Fehler beim Hinzufügen von "},
        FaultCase{"stat_in_the_walk", FaultPoint::stat, 2, false, errc::io_error, 0, "Backup erfolgreich! 3 Dateien"},
        FaultCase{"stat_of_the_first_opened_file", FaultPoint::stat, 5, false, errc::io_error, 3, "Warnung: "},
        FaultCase{"stat_last", FaultPoint::stat, -1, false, errc::io_error, 3, "Warnung: "},
        FaultCase{"read_at_the_start", FaultPoint::read, 1, false, errc::io_error, 3, "Warnung: "},
        FaultCase{"read_in_the_middle", FaultPoint::read, 2, false, errc::io_error, 3, "Warnung: "},
        FaultCase{"read_in_the_middle_after_a_packed_file", FaultPoint::read, 4, false, errc::io_error, 3, "Warnung: "},
        FaultCase{"write_of_the_first_bytes", FaultPoint::write, 1, false, errc::io_error, 1,
                  "Fehler beim Initialisieren des Writers: "},
        FaultCase{"disk_full", FaultPoint::write, 2, true, errc::no_space_on_device, 1, "Fehler beim Hinzufügen von "},
        FaultCase{"write_of_the_start_header", FaultPoint::write, -2, false, errc::io_error, 1, "Fehler beim Finalisieren: "},
        FaultCase{"write_of_the_sidecar", FaultPoint::write, -1, false, errc::no_space_on_device, 0,
                  "Warnung: Metadaten konnten nicht gespeichert werden: "},
        FaultCase{"rename_of_the_archive", FaultPoint::rename, 1, false, errc::io_error, 1, "Fehler beim Finalisieren: "},
        FaultCase{"rename_of_the_sidecar", FaultPoint::rename, -1, false, errc::io_error, 0,
                  "Warnung: Metadaten konnten nicht gespeichert werden: "},
        FaultCase{"fsync_of_the_archive", FaultPoint::fsync, 1, false, errc::io_error, 1, "Fehler beim Finalisieren: "},
        FaultCase{"fsync_of_the_sidecar", FaultPoint::fsync, -1, false, errc::io_error, 0,
                  "Warnung: Metadaten konnten nicht gespeichert werden: "}),
    [](const testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

}  // namespace
