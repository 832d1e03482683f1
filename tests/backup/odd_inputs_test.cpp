// Backups of untidy folders: names from other systems, odd times, hostile .gitignore files,
// destinations given in unusual ways or taken away during the run. Each run must end by
// itself with its line and its status, within a time limit the test sets.
#include "backup/backup_run.h"

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "backup/metadata.h"
#include "platform/file_info.h"
#include "platform/path_text.h"
#include "restore/archive_list.h"
#include "support/command.h"
#include "support/tree.h"

namespace fs = std::filesystem;
using namespace test_tree;
using test_command::quote;
using test_command::run;

// The odd names, FIFOs and links here are Linux's; the Windows build has its own platform tests.
#ifndef _WIN32
namespace {

// The limit applies to each wait for a run, not to the whole test.
constexpr auto kTimeLimit = std::chrono::seconds(120);

// What a test sees of a run: the status worked out from its report and its log lines.
struct Outcome {
    int status = -1;  // as ostrivo-cli reports it: 0 success, 1 failure, 3 success with skipped entries
    std::vector<std::string> lines;  // without their time stamps
};

// Failure takes precedence over skipped entries: a failed run that skipped two entries gives 1,
// and a successful one that skipped two gives 3.
int exit_status(const BackupReport& report) { return !report.succeeded ? 1 : report.skipped > 0 ? 3 : 0; }

// One run on a thread of its own; a run still going after the time limit ends the test
// program with a failure (the run's thread cannot be stopped from outside).
Outcome backup_within_limit(const fs::path& source, const fs::path& destination, bool use_gitignore = true,
                            const std::function<void(const ProgressCell&)>& during = {}) {
    // Everything the run writes to lives here and is held through a shared pointer. The thread is
    // detached, so it must not refer to locals of this function.
    struct Shared {
        LogCell logs;
        LastBackupCell last_backup;
        ProgressCell progress{0.0f};
        BackupReport report;
    };
    auto shared = std::make_shared<Shared>();
    auto done = std::make_shared<std::promise<void>>();
    auto ended = done->get_future();
    const std::string src = path_text(source), dst = path_text(destination);
    // The capture by value copies the shared pointers and the path strings, so the thread keeps
    // its own hold on all it uses.
    std::thread([=] {
        shared->report = run_backup(src, dst, "", "", use_gitignore, BackupMode::Full, shared->logs, shared->last_backup,
                                    shared->progress);
        // Set after the report has been stored. Waiting on the future therefore guarantees that
        // the report is complete and can be read from this thread.
        done->set_value();
    }).detach();
    // The callback runs on the calling thread while the backup is under way, and the time limit
    // starts once it returns.
    if (during) during(shared->progress);
    if (ended.wait_for(kTimeLimit) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: the backup of %s did not end within the time limit\n", src.c_str());
        std::fflush(stderr);
        // Ends the process without running destructors or exit handlers, which could clash with
        // the backup thread still at work.
        std::_Exit(1);
    }
    // Removes a stamp such as "[14:03:22] ", so tests can match the beginning of a line.
    static const std::regex stamp(R"(^\[\d\d:\d\d:\d\d\] )");
    Outcome out{exit_status(shared->report), {}};
    for (const auto& line : shared->logs.get()) out.lines.push_back(std::regex_replace(line, stamp, ""));
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

std::vector<fs::path> with_extension(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> out;
    // With the error code, a missing folder or a failed step ends the loop instead of throwing.
    // The test that removes its destination relies on getting an empty list.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->path().extension() == extension) out.push_back(it->path());
    // Listing order is unspecified. Archives of one source differ in their time stamps, so sorting
    // by name puts the earlier run first.
    std::sort(out.begin(), out.end());
    return out;
}

// "Path = …" and "Modified = …" of every entry, as 7-Zip lists them.
std::map<std::string, std::string> archive_entries(const fs::path& archive) {
    // The listing gives one property per line, which the loop below splits by its prefix.
    const auto listed = run("7zz l -slt -ba " + quote(archive));
    EXPECT_EQ(listed.status, 0) << listed.output;
    std::map<std::string, std::string> entries;
    std::istringstream lines(listed.output);
    // The current path is kept across lines, because the Modified line belongs to the Path line
    // before it.
    std::string path;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Path = ")) {
            path = line.substr(7);
            // Creates the entry at once, so a member without a Modified line is still counted.
            entries[path];
        }
        if (line.starts_with("Modified = ")) entries[path] = line.substr(11);
    }
    return entries;
}

void set_mtime(const fs::path& file, std::int64_t seconds) {
    ASSERT_TRUE(set_file_times(file, file_time_of(seconds, 0), std::nullopt, std::nullopt));
}

class OddInputs : public testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the body of the test from running.
        if (!test_command::oracles_available) GTEST_SKIP() << "names, links and FIFOs of this kind are Linux's";
    }

    TempDir tmp_;
    fs::path source_, destination_;
};

// One row of the table: how to prepare the folders, what the run must report and what it must
// leave behind.
struct OddCase {
    const char* name;
    // Prepares the folders; may point the run at other paths.
    std::function<void(const fs::path& tmp, fs::path& source, fs::path& destination)> setup;
    int status;
    std::vector<std::string> lines;  // each must appear in some line
    // May be empty; the status and the lines are then the whole check.
    std::function<void(const fs::path& source, const fs::path& destination)> check;
    int runs = 1;  // a second run shows what the first left in the destination
};

// The second run's archive holds no file of the destination folder.
void second_archive_holds_no_backup(const fs::path&, const fs::path& destination) {
    // The sorted list puts the second run's archive at index 1. The destination is called
    // Sicherung and lies inside the source, so an entry with that name would mean the backup had
    // packed its own output.
    const auto archives = with_extension(destination, ".7z");
    ASSERT_EQ(archives.size(), 2u);
    for (const auto& [name, _] : archive_entries(archives[1]))
        EXPECT_EQ(name.find("Sicherung"), std::string::npos) << name;
}

TEST_F(OddInputs, EachEndsWithItsLineAndStatus) {
    const std::string long_name = [] {
        std::string s;
        // The character takes 3 bytes, and 80 of them make 240. A stamp such as
        // "_2026-01-19_14-03-22" and ".7z" add 23, giving 263, more than the 255 bytes a Linux
        // file name may have. The run therefore has to shorten the name.
        for (int i = 0; i < 80; ++i) s += "\xE6\x97\xA5";  // 240 bytes
        return s;
    }();
    const OddCase cases[] = {
        {"long source name",
         [&](const fs::path& tmp, fs::path& source, fs::path&) {
             source = tmp / long_name;
             make_tree(source, {{"x.txt", "x"}});
         },
         0, {"Backup erfolgreich! 1 Dateien"},
         [](const fs::path&, const fs::path& destination) {
             const auto archives = with_extension(destination, ".7z");
             ASSERT_EQ(archives.size(), 1u);
             EXPECT_LE(archives[0].filename().native().size(), 255u);
             EXPECT_EQ(with_extension(destination, ".json").size(), 1u);
             const auto listed = list_archives(destination);  // the restore side finds it
             ASSERT_TRUE(listed);
             // The list must match in order as well as in content.
             EXPECT_EQ(*listed, archives);
         }},
        {"relative destination inside the source",
         [](const fs::path& tmp, fs::path& source, fs::path& destination) {
             // The relative paths below resolve against the current folder, which the loop sets
             // back after the run.
             fs::current_path(tmp);
             source = "Quelle";
             // The extra "." makes the text of the path differ from the plain path of the same
             // folder, so the run has to recognise its destination in spite of the spelling.
             destination = "Quelle/./Sicherung";
         },
         0, {"Backup erfolgreich! 2 Dateien"},
         [&](const fs::path&, const fs::path&) { second_archive_holds_no_backup({}, tmp_ / "Quelle" / "Sicherung"); }, 2},
        {"destination through a link into the source",
         [](const fs::path& tmp, fs::path&, fs::path& destination) {
             fs::create_directories(tmp / "Quelle" / "Sicherung");
             // The destination's own path lies outside the source; its position inside shows only
             // when the link is followed.
             fs::create_directory_symlink(tmp / "Quelle" / "Sicherung", tmp / "Ziel-Link");
             destination = tmp / "Ziel-Link";
         },
         0, {"Backup erfolgreich! 2 Dateien"}, second_archive_holds_no_backup, 2},
        {"source through a link, destination inside it",
         [](const fs::path& tmp, fs::path& source, fs::path& destination) {
             // Here the source goes through the link and the destination does not, so the two
             // paths share no common beginning below the temporary folder's name for Quelle.
             fs::create_directory_symlink(tmp / "Quelle", tmp / "Quelle-Link");
             source = tmp / "Quelle-Link";
             destination = tmp / "Quelle" / "Sicherung";
         },
         0, {"Backup erfolgreich! 2 Dateien"}, second_archive_holds_no_backup, 2},
        {"backslash and invalid UTF-8 names",
         [](const fs::path&, fs::path& source, fs::path&) {
             fs::create_directories(source / "docs" / "a");
             // On Linux a backslash is an ordinary character in a name. Where it is taken as a
             // separator, this file and docs/a/b would have the same path.
             write_file(source / "docs" / "a\\b", "would overwrite docs/a/b");
             write_file(source / "docs" / "a" / "b", "the real one");
             // The bytes FF and FE cannot occur in UTF-8. The two names differ in that byte alone,
             // so a lossy conversion could make them equal.
             write_file(source / "x\xFF", "one");
             write_file(source / "x\xFE", "two");
         },
         3, {"a\\b übersprungen: the name contains a backslash", "übersprungen: the name is not valid UTF-8"},
         [](const fs::path&, const fs::path& destination) {
             const auto archives = with_extension(destination, ".7z");
             ASSERT_EQ(archives.size(), 1u);
             const auto entries = archive_entries(archives[0]);
             std::vector<std::string> names;
             for (const auto& [name, _] : entries) names.push_back(name);
             // The names come out of a std::map and so are already sorted. The three remaining
             // entries also show that skipping the odd names did not stop the run.
             EXPECT_EQ(names, (std::vector<std::string>{"b.txt", "docs/a.txt", "docs/a/b"}));
             const auto metadata = read_metadata(with_extension(destination, ".json").at(0));
             ASSERT_TRUE(metadata) << metadata.error();  // the sidecar is written, so the next run has a base
             EXPECT_EQ(metadata->files.size(), 3u);
         }},
        {"times of 1960 and 2300",
         [](const fs::path&, fs::path& source, fs::path&) {
             write_file(source / "old.txt", "1960");
             set_mtime(source / "old.txt", -315619200);  // 1960-01-01
             write_file(source / "future.txt", "2300");
             // This time is about 1.04e19 nanoseconds after 1970, more than the 9.22e18 that a
             // signed 64-bit count can hold.
             set_mtime(source / "future.txt", 10413792000);  // 2300-01-01
         },
         0, {"old.txt nicht in den Metadaten: ", "Backup erfolgreich! 4 Dateien"},
         [](const fs::path&, const fs::path& destination) {
             const auto entries = archive_entries(with_extension(destination, ".7z").at(0));
             // Only the beginning is compared, which leaves room for fractions of a second in the
             // listing.
             EXPECT_TRUE(entries.at("old.txt").starts_with("1960-01-01 00:00:00")) << entries.at("old.txt");
             EXPECT_TRUE(entries.at("future.txt").starts_with("2300-01-01 00:00:00")) << entries.at("future.txt");
             const auto metadata = read_metadata(with_extension(destination, ".json").at(0));
             ASSERT_TRUE(metadata) << metadata.error();
             // The sidecar cannot hold a time before 1970, so the file is packed and its entry
             // left out. This does not make the run a failure or count as skipped.
             EXPECT_EQ(metadata->files.count("old.txt"), 0u);  // counts as changed next time
             ASSERT_EQ(metadata->files.count("future.txt"), 1u);
             EXPECT_EQ(metadata->files.at("future.txt").modified, file_time_of(10413792000, 0));
         }},
        {"FIFO as .gitignore",
         [](const fs::path&, fs::path& source, fs::path&) { ASSERT_EQ(::mkfifo((source / ".gitignore").c_str(), 0600), 0); },
         3, {".gitignore übersprungen: ", "Backup erfolgreich! 2 Dateien"}, {}},
        {".gitignore linked to an endless device",
         [](const fs::path&, fs::path& source, fs::path&) { fs::create_symlink("/dev/zero", source / ".gitignore"); }, 0,
         {"Backup erfolgreich! 2 Dateien"}, {}},
        {"pathological .gitignore pattern",
         [](const fs::path&, fs::path& source, fs::path&) {
             // The name of 250 letters a contains no b and cannot match. A matcher that tries
             // every way of dividing the letters among the stars would run practically without
             // end.
             write_file(source / ".gitignore", "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b\n");
             write_file(source / std::string(250, 'a'), "long");
         },
         0, {"Backup erfolgreich! 4 Dateien"}, {}},
        {"clock moved back",
         [](const fs::path&, fs::path&, fs::path& destination) {
             // An archive of this source already carries a later time than the clock shows. The
             // new one must still sort after it, so it is named one second later:
             // 2999-12-31_23-59-59 becomes 3000-01-01_00-00-00. The still later archive of another
             // source must not push it further.
             write_file(destination / "Quelle_2999-12-31_23-59-59.7z", "a later run");
             write_file(destination / "Other_3100-01-01_00-00-00.7z", "another source");
         },
         0, {"Backup erfolgreich! 2 Dateien"},
         [](const fs::path&, const fs::path& destination) {
             EXPECT_EQ(read_file(destination / "Quelle_2999-12-31_23-59-59.7z"), "a later run");
             EXPECT_TRUE(fs::exists(destination / "Quelle_3000-01-01_00-00-00.7z"));
             EXPECT_TRUE(fs::exists(destination / "Quelle_3000-01-01_00-00-00.FULL.json"));
         }},
    };
    // Remembered because a case may change the current folder.
    const fs::path start_folder = fs::current_path();
    for (const OddCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty folder, so the archive counts are not disturbed by the
        // case before.
        fs::remove_all(tmp_.path());
        fs::create_directories(tmp_.path());
        source_ = tmp_ / "Quelle";
        destination_ = tmp_ / "Ziel";
        // These two files are the source unless a setup replaces or adds to them, which explains
        // the count of 2 in many expected lines.
        make_tree(source_, {{"docs/a.txt", "alpha"}, {"b.txt", "bravo"}});
        fs::create_directories(destination_);
        // The setup gets copies that it may point elsewhere, while the run and the check use the
        // paths it leaves.
        fs::path source = source_, destination = destination_;
        c.setup(tmp_.path(), source, destination);
        Outcome outcome;
        for (int i = 0; i < c.runs; ++i) {
            // Archive names carry a time stamp in whole seconds. Waiting 1.1 seconds gives the
            // second run a later stamp, so the two archives sort in the order of the runs.
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            // Each run overwrites the outcome, so the status and lines checked below are those of
            // the last one.
            outcome = backup_within_limit(source, destination);
        }
        // Done before the checks and before the next case deletes the folder that may be the
        // current one.
        fs::current_path(start_folder);
        EXPECT_EQ(outcome.status, c.status) << joined(outcome.lines);
        for (const std::string& expected : c.lines) {
            const bool found = std::any_of(outcome.lines.begin(), outcome.lines.end(),
                                           [&](const std::string& line) { return line.find(expected) != std::string::npos; });
            EXPECT_TRUE(found) << expected << "\n" << joined(outcome.lines);
        }
        // Status 3 must be explained in the log by at least one warning that an entry was skipped.
        if (c.status == 3) {
            const auto warnings = std::count_if(outcome.lines.begin(), outcome.lines.end(), [](const std::string& line) {
                return line.starts_with("Warnung: ") && line.find(" übersprungen: ") != std::string::npos;
            });
            EXPECT_GE(warnings, 1);
        }
        // The current folder has been set back by now, so a relative destination is resolved
        // against the temporary folder here.
        if (c.check) c.check(source, destination.is_relative() ? tmp_ / destination : destination);
    }
}

// Runs fn in a child process without root's right to search every folder; its exit status.
int run_unprivileged(const std::function<int()>& fn) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, because after giving up the root user the process could no
        // longer change it. Status 99 marks a failure to drop the rights, apart from the results
        // of fn.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        ::_exit(fn());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and gives -1, which no caller can take for
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(OddInputs, DestinationThatCanBeListedButNotSearchedIsAnError) {
    source_ = tmp_ / "Quelle";
    destination_ = tmp_ / "Ziel";
    make_tree(source_, {{"a.txt", "alpha"}});
    fs::create_directories(destination_);
    // The child runs as another user and has to reach the source, so everything is opened up
    // first. The destination is narrowed again afterwards.
    for (const auto& entry : fs::recursive_directory_iterator(tmp_.path())) fs::permissions(entry.path(), fs::perms::all);
    // The iteration above covers the contents of the folder but not the folder itself.
    fs::permissions(tmp_.path(), fs::perms::all);
    ::chmod(destination_.c_str(), 0744);  // others may list it, not look up names in it
    const int status = run_unprivileged([&] {
        const Outcome outcome = backup_within_limit(source_, destination_);
        // The expectation is tested inside the child and handed over as its exit status, since an
        // assertion failing there would not be recorded in this process.
        const bool reported = !outcome.lines.empty() && outcome.lines.back().starts_with("Fehler beim Erstellen der Datei: ");
        return outcome.status == 1 && reported ? 0 : 1;
    });
    ::chmod(destination_.c_str(), 0755);
    EXPECT_EQ(status, 0);
    // Checked after the folder's mode has been set back; the failed run must not leave a partial
    // file.
    EXPECT_TRUE(fs::is_empty(destination_));
}

// A USB disk pulled during the run, played by the destination folder removed once data
// flows: error lines, no success, nothing named like a finished archive, and the next run
// (the disk back) succeeds.
TEST_F(OddInputs, DestinationRemovedDuringTheRun) {
    source_ = tmp_ / "Quelle";
    destination_ = tmp_ / "Ziel";
    fs::create_directories(source_);
    for (int i = 0; i < 4; ++i) {
        std::string text;
        // Each file grows to at least 1,048,576 bytes, and the factor i + 1 makes the texts
        // differ, so there is enough work for the removal to fall in the middle of the run.
        for (int line = 0; text.size() < (1u << 20); ++line) text += "Zeile " + std::to_string(line * (i + 1)) + " der Datei\n";
        write_file(source_ / ("f" + std::to_string(i) + ".txt"), text);
    }
    fs::create_directories(destination_);
    const Outcome outcome = backup_within_limit(source_, destination_, true, [&](const ProgressCell& progress) {
        // Bounds the wait for progress: if none comes, the callback still returns and the checks
        // below report the failure.
        const auto give_up = std::chrono::steady_clock::now() + kTimeLimit;
        while (progress.get() == 0.0f && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // On Linux an open file stays writable after its name is gone, so the loss shows when the
        // archive is finished, as the last line expected below says.
        fs::remove_all(destination_);
    });
    EXPECT_EQ(outcome.status, 1) << joined(outcome.lines);
    EXPECT_TRUE(outcome.lines.back().starts_with("Fehler beim Finalisieren: ")) << joined(outcome.lines);
    // The destination no longer exists at this point; the helper returns an empty list for a
    // missing folder.
    EXPECT_TRUE(with_extension(destination_, ".7z").empty());

    fs::create_directories(destination_);
    const Outcome again = backup_within_limit(source_, destination_);
    EXPECT_EQ(again.status, 0) << joined(again.lines);
    EXPECT_EQ(with_extension(destination_, ".7z").size(), 1u);
}

// A destination on a small file system that fills up: the run says it is incomplete, the
// archive holds what was packed and the sidecar exactly that; with space freed the next
// run succeeds.
TEST_F(OddInputs, FullDiskLeavesASoundArchiveOfWhatWasPacked) {
    source_ = tmp_ / "Quelle";
    destination_ = tmp_ / "Ziel";
    fs::create_directories(source_);
    fs::create_directories(destination_);
    // Mounting needs rights that an ordinary user lacks, so the test is skipped where it fails.
    if (::mount("tmpfs", destination_.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "no small file system can be mounted here; the fault table covers a full disk";
    // Unmounts on every way out of the test, including a failed assertion. As a local it is
    // destroyed before the fixture removes the temporary folder, which could not be done while the
    // mount is in place.
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount(at.c_str()); }
    } unmount{destination_};
    // Incompressible files in order of their names: the first fit, the later ones do not.
    for (int i = 0; i < 6; ++i) write_file(source_ / ("f" + std::to_string(i)), [i] {
        // 300 KiB is 307,200 bytes. Three files make 921,600 and stay below the 1,048,576 of the
        // mount; a fourth would bring the total to 1,228,800.
        std::string bytes(300 * 1024, '\0');
        // The seed differs for each file, so no file repeats another and compresses away. It must
        // not be zero, because the steps below would then yield zeros for ever.
        std::uint32_t x = 2463534242u + static_cast<std::uint32_t>(i);
        for (char& c : bytes) {
            // One xorshift step for each byte, of which the lowest eight bits are used. The result
            // is repeatable from run to run and hardly compressible.
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            c = static_cast<char>(x);
        }
        return bytes;
    }());
    const Outcome outcome = backup_within_limit(source_, destination_);
    // The run counts as failed even though it leaves a usable archive, because files are missing
    // from it.
    EXPECT_EQ(outcome.status, 1) << joined(outcome.lines);
    // The system's own reason has to appear in the line about the file that could not be added.
    const auto adding = std::find_if(outcome.lines.begin(), outcome.lines.end(), [](const std::string& line) {
        return line.starts_with("Fehler beim Hinzufügen von ") && line.find("No space left on device") != std::string::npos;
    });
    EXPECT_NE(adding, outcome.lines.end()) << joined(outcome.lines);
    EXPECT_TRUE(std::any_of(outcome.lines.begin(), outcome.lines.end(),
                            [](const std::string& line) { return line.starts_with("Backup unvollständig! "); }))
        << joined(outcome.lines);

    const auto archives = with_extension(destination_, ".7z");
    ASSERT_EQ(archives.size(), 1u);
    // The external program reads the archive through and checks it, independently of the code that
    // wrote it.
    const auto tested = run("7zz t " + quote(archives[0]));
    EXPECT_EQ(tested.status, 0) << tested.output;
    const auto metadata = read_metadata(with_extension(destination_, ".json").at(0));
    ASSERT_TRUE(metadata) << metadata.error();
    std::vector<std::string> keys, names;
    for (const auto& [key, _] : metadata->files) keys.push_back(key);
    for (const auto& [name, _] : archive_entries(archives[0])) names.push_back(name);
    // The names come sorted out of a std::map, so the keys are put in the same order before the
    // two lists are compared. A file listed in the sidecar but not packed could later pass as
    // unchanged and be missing from both backups.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, names);
    EXPECT_LT(names.size(), 6u);  // the block being written when the disk filled is lost

    // Empties the folder entry by entry, because the folder itself is the mount point and has to
    // stay.
    for (const auto& entry : fs::directory_iterator(destination_)) fs::remove(entry.path());
    // The source is now the single file f0 of 300 KiB, which fits; the six files together would
    // fill the disk again.
    const Outcome again = backup_within_limit(source_ / "f0", destination_);
    EXPECT_EQ(again.status, 0) << joined(again.lines);
}

}  // namespace
#endif
