#include "backup/backup_run.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstring>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "archive/archive_db.h"
#include "backup/metadata.h"
#include "platform/file_info.h"
#include "platform/input_file.h"
#include "platform/path_text.h"
#include "common/local_time.h"
#include "support/command.h"
#include "support/tree.h"

namespace fs = std::filesystem;
using namespace test_tree;
using test_command::quote;
using test_command::run;

namespace {

struct Cells {
    LogCell logs;
    LastBackupCell last_backup;
    ProgressCell progress{0.0f};
};

BackupReport backup(const fs::path& source, const fs::path& destination, Cells& cells, const std::string& exceptions = "",
                    BackupMode mode = BackupMode::Full, const std::string& alt = "") {
    return run_backup(path_text(source), path_text(destination), alt, exceptions, true, mode, cells.logs, cells.last_backup,
                      cells.progress);
}

// Log lines without their "[HH:MM:SS] " stamps; unstamped lines stay as they are.
std::vector<std::string> messages(const Cells& cells) {
    static const std::regex stamp(R"(^\[\d\d:\d\d:\d\d\] )");
    std::vector<std::string> out;
    for (const auto& line : cells.logs.get()) out.push_back(std::regex_replace(line, stamp, ""));
    return out;
}

std::vector<fs::path> files_with_extension(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == extension) out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> sidecar_keys(const fs::path& sidecar) {
    auto metadata = read_metadata(sidecar);
    EXPECT_TRUE(metadata) << (metadata ? "" : metadata.error());
    std::vector<std::string> keys;
    if (metadata)
        for (const auto& [key, _] : metadata->files) keys.push_back(utf8_text(path_from_text(key)));
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Archive entry names as 7-Zip lists them (where it runs; elsewhere as our reader does).
std::vector<std::string> archive_names(const fs::path& archive) {
    if (!test_command::oracles_available) {
        auto file = InputFile::open(archive);
        EXPECT_TRUE(file) << file.error().message();
        if (!file) return {};
        auto db = sevenz::read_archive_db(*file, 1);
        EXPECT_TRUE(db) << (db ? "" : sevenz::error_text(db.error()));
        std::vector<std::string> names;
        if (db)
            for (const auto& entry : db->entries) names.push_back(entry.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    const auto listed = run("7zz l -slt -ba " + quote(archive));
    EXPECT_EQ(listed.status, 0) << listed.output;
    std::vector<std::string> names;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("Path = ")) names.push_back(line.substr(7));
    std::sort(names.begin(), names.end());
    return names;
}

void set_mtime(const fs::path& file, std::chrono::seconds since_epoch) {
    fs::last_write_time(file, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(since_epoch)));
}

// Bytes that do not compress.
std::string random_bytes(std::size_t n) {
    std::mt19937 gen(std::random_device{}());
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>(gen());
    return out;
}

const Tree kSource = {
    {"Dokumente/Brief an Müller.txt", "Sehr geehrte Damen und Herren"},
    {"Dokumente/日本語/メモ.txt", "memo"},
    {"Dokumente/leer.txt", ""},
    {"a/b/c/d/e/f/tief.txt", "deep"},
    {"build.log", "excluded by .gitignore"},
    {"keep.tmp", "excluded by an exception"},
    {"empty folder/", dir},
    {".gitignore", "*.log\n"},
};

class BackupRunTest : public testing::Test {
protected:
    void SetUp() override {
        make_tree(source(), kSource);
        make_tree(source(), {{"data/mixed.bin", std::string(1 << 20, 'x') + random_bytes(1 << 20)}});
    }
    fs::path source() const { return tmp_ / "Quelle"; }
    fs::path destination() const { return tmp_ / "Ziel"; }

    TempDir tmp_;
};

TEST_F(BackupRunTest, FullRunWritesAnArchiveThatSevenZipAndBsdtarReproduce) {
    Cells cells;
    const BackupReport report = backup(source(), destination(), cells, "*.tmp");
    EXPECT_TRUE(report.succeeded);
    EXPECT_EQ(report.skipped, 0u);

    const auto lines = messages(cells);
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Scan wird vorbereitet... (Modus: FULL)");
    EXPECT_EQ(lines[1], "Berechne Größe...");
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(Gesamtgröße ca\. 2\.00 MB\. Starte Komprimierung\.\.\.)")))
        << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(Backup erfolgreich! 6 Dateien, 2\.00 MB -> 1\.\d\d MB \(\d+\.\d%\))")))
        << lines[3];
    EXPECT_TRUE(std::regex_match(*cells.last_backup.get(), std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)")));
    EXPECT_EQ(cells.progress.get(), 1.0f);

    const auto archives = files_with_extension(destination(), ".7z");
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_TRUE(std::regex_match(archives[0].filename().string(), std::regex(R"(Quelle_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.7z)")));
    EXPECT_TRUE(fs::exists(fs::path(archives[0]).replace_extension(".FULL.json")));
    EXPECT_TRUE(files_with_extension(destination(), ".part").empty());

    const std::vector<std::string> packed = {".gitignore", "Dokumente/Brief an Müller.txt", "Dokumente/leer.txt",
                                             "Dokumente/日本語/メモ.txt", "a/b/c/d/e/f/tief.txt", "data/mixed.bin"};
    EXPECT_EQ(archive_names(archives[0]), packed);
    EXPECT_EQ(sidecar_keys(fs::path(archives[0]).replace_extension(".FULL.json")), packed);

    if (!test_command::oracles_available) return;
    const auto tested = run("7zz t " + quote(archives[0]));
    EXPECT_EQ(tested.status, 0) << tested.output;
    for (const std::string extract : {"7zz x -y -o%s %a", "mkdir -p %s && bsdtar -xf %a -C %s"}) {
        const fs::path out = tmp_ / ("out" + std::to_string(extract.size()));
        std::string command = std::regex_replace(extract, std::regex("%s"), quote(out));
        command = std::regex_replace(command, std::regex("%a"), quote(archives[0]));
        const auto extracted = run(command);
        ASSERT_EQ(extracted.status, 0) << extracted.output;
        EXPECT_EQ(list_files(out), packed) << command;
        for (const auto& name : packed) {
            EXPECT_EQ(read_file(out / name), read_file(source() / name)) << name;
            // The archive keeps times in 100 ns steps.
            const auto ticks = [](const fs::path& p) {
                using Tick = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
                return std::chrono::floor<Tick>(fs::file_time_type::clock::to_sys(fs::last_write_time(p)));
            };
            EXPECT_EQ(ticks(out / name), ticks(source() / name)) << name << " " << command;
        }
    }
}

TEST_F(BackupRunTest, MissingSourceLogsOneLineAndCreatesNothing) {
    Cells cells;
    EXPECT_FALSE(backup(tmp_ / "nicht da", destination(), cells).succeeded);
    EXPECT_EQ(messages(cells), std::vector<std::string>{"Fehler: Quellordner existiert nicht"});
    EXPECT_FALSE(fs::exists(destination()));
}

TEST_F(BackupRunTest, DestinationFailuresAndTheAlternative) {
    write_file(tmp_ / "blocked", "a file where a folder should be");
    const fs::path blocked = tmp_ / "blocked" / "sub";
    struct Case {
        std::string alt;
        std::vector<std::string> prefixes;
        bool succeeded;
    };
    const std::vector<Case> cases = {
        {"", {"Fehler beim primären Zielordner: "}, false},
        {(tmp_ / "alt").string(),
         {"Fehler beim primären Zielordner: ", "Versuche alternativen Zielordner...", "Scan wird"},
         true},
        {(tmp_ / "blocked" / "alt").string(),
         {"Fehler beim primären Zielordner: ", "Versuche alternativen Zielordner...",
          "Fehler beim alternativen Zielordner: "},
         false},
    };
    for (const auto& c : cases) {
        Cells cells;
        EXPECT_EQ(backup(source(), blocked, cells, "", BackupMode::Full, c.alt).succeeded, c.succeeded) << c.alt;
        const auto lines = messages(cells);
        ASSERT_GE(lines.size(), c.prefixes.size()) << c.alt;
        for (std::size_t i = 0; i < c.prefixes.size(); ++i) EXPECT_TRUE(lines[i].starts_with(c.prefixes[i])) << lines[i];
        if (!c.succeeded) {
            EXPECT_EQ(lines.size(), c.prefixes.size()) << c.alt;
        }
    }
    EXPECT_EQ(files_with_extension(tmp_ / "alt", ".7z").size(), 1u);
}

TEST_F(BackupRunTest, ExcludedSourceGivesAnEmptyArchiveAndZeroCounts) {
    Cells cells;
    EXPECT_TRUE(backup(source(), destination(), cells, "Quelle").succeeded);
    EXPECT_TRUE(std::regex_match(messages(cells).back(), std::regex(R"(Backup erfolgreich! 0 Dateien, 0\.00 MB -> 0\.00 MB \(0\.0%\))")))
        << messages(cells).back();
    const auto archives = files_with_extension(destination(), ".7z");
    ASSERT_EQ(archives.size(), 1u);
    if (test_command::oracles_available) {
        EXPECT_EQ(run("7zz t " + quote(archives[0])).status, 0);
    }
    EXPECT_TRUE(sidecar_keys(fs::path(archives[0]).replace_extension(".FULL.json")).empty());
}

TEST_F(BackupRunTest, IncrementalRunsPackOnlyWhatChanged) {
    Cells first;
    ASSERT_TRUE(backup(source(), destination(), first, "", BackupMode::Incremental).succeeded);
    EXPECT_EQ(messages(first)[0], "Kein vorheriges Backup gefunden, führe Voll-Backup durch");
    EXPECT_EQ(files_with_extension(destination(), ".json")[0].filename().string().find(".INCR.json") != std::string::npos,
              true);

    // Same size and time: unchanged. Time moved back: changed. New file: packed.
    write_file(source() / "Dokumente/leer.txt", "");
    set_mtime(source() / "Dokumente/leer.txt", std::chrono::seconds(1'600'000'000));
    // The time is copied at full precision (std::filesystem keeps whole seconds on Windows).
    const auto kept_time = stat_path(source() / "a/b/c/d/e/f/tief.txt", true);
    ASSERT_TRUE(kept_time);
    write_file(source() / "a/b/c/d/e/f/tief.txt", "DEEP");
    ASSERT_TRUE(set_file_times(source() / "a/b/c/d/e/f/tief.txt", kept_time->modified, std::nullopt, std::nullopt));
    write_file(source() / "neu.txt", "new");

    std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a new start stamp
    Cells second;
    ASSERT_TRUE(backup(source(), destination(), second, "", BackupMode::Incremental).succeeded);
    EXPECT_EQ(messages(second)[0], "Scan wird vorbereitet... (Modus: INCR)");
    const auto archives = files_with_extension(destination(), ".7z");
    ASSERT_EQ(archives.size(), 2u);
    const std::vector<std::string> changed = {"Dokumente/leer.txt", "neu.txt"};
    EXPECT_EQ(archive_names(archives[1]), changed);
    EXPECT_EQ(sidecar_keys(fs::path(archives[1]).replace_extension(".INCR.json")), changed);

    // Nothing changed since: the base is the whole chain, not the second sidecar alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    Cells third;
    ASSERT_TRUE(backup(source(), destination(), third, "", BackupMode::Incremental).succeeded);
    const auto all = files_with_extension(destination(), ".7z");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(archive_names(all[2]), std::vector<std::string>{});
}

TEST_F(BackupRunTest, UnopenableFileIsSkippedWithAWarningAndLeftOutOfTheSidecar) {
    SKIP_UNLESS_LINUX("a socket in the file system is a POSIX thing");
#ifndef _WIN32
    // A socket is listed like a file but cannot be opened for reading, even by root.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (source() / "socket").string();
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket_path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    Cells cells;
    const BackupReport report = backup(source(), destination(), cells);
    ::close(fd);
    EXPECT_TRUE(report.succeeded);
    EXPECT_EQ(report.skipped, 1u);
    const auto lines = messages(cells);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [&](const std::string& line) {
                               return line.starts_with("Warnung: " + socket_path + " übersprungen: ");
                           }),
              lines.end());
    const auto sidecars = files_with_extension(destination(), ".json");
    ASSERT_EQ(sidecars.size(), 1u);
    const auto keys = sidecar_keys(sidecars[0]);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "socket"), 0);
    EXPECT_EQ(keys.size(), 7u);
#endif
}

TEST_F(BackupRunTest, ExistingArchivesAreNeverOverwritten) {
    // Take the names of the next seconds before the run can.
    const auto now = std::chrono::system_clock::now();
    std::vector<fs::path> taken;
    fs::create_directories(destination());
    for (int s = 0; s < 4; ++s) {
        const std::string stamp = format_local_time("%Y-%m-%d_%H-%M-%S", now + std::chrono::seconds(s));
        taken.push_back(destination() / ("Quelle_" + stamp + (s % 2 ? ".7z.part" : ".7z")));
        write_file(taken.back(), "earlier archive");
    }
    Cells cells;
    ASSERT_TRUE(backup(source(), destination(), cells).succeeded);
    for (const auto& file : taken) EXPECT_EQ(read_file(file), "earlier archive") << file;
    EXPECT_EQ(files_with_extension(destination(), ".7z").size(), 3u);
}

TEST_F(BackupRunTest, DestinationInsideTheSourceNeverPacksItsOwnOutput) {
    const fs::path inside = source() / "Sicherungen";
    Cells first, second;
    ASSERT_TRUE(backup(source(), inside, first).succeeded);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_TRUE(backup(source(), inside, second).succeeded);
    const auto archives = files_with_extension(inside, ".7z");
    ASSERT_EQ(archives.size(), 2u);
    const auto names = archive_names(archives[1]);
    const auto in_archive = [&](const fs::path& file) {
        return std::count(names.begin(), names.end(), "Sicherungen/" + file.filename().string()) == 1;
    };
    // Earlier archives of this source are not packed either: each run would pack all before it.
    EXPECT_FALSE(in_archive(archives[0]));
    EXPECT_FALSE(in_archive(archives[1]));
    EXPECT_FALSE(in_archive(fs::path(archives[1]).replace_extension(".FULL.json")));
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".part"); }), 0);
}

#ifndef _WIN32
// Runs fn in a child process without root's right to read everything; its exit status.
int run_unprivileged(const std::function<int()>& fn) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        ::_exit(fn());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

TEST_F(BackupRunTest, UnlistableFoldersAreSkippedAndAnUnreadableSourceIsNoSuccess) {
    SKIP_UNLESS_LINUX("takes the right to list folders away with POSIX permissions and a second user");
#ifndef _WIN32
    // The unprivileged child must reach the temporary folder.
    fs::permissions(tmp_.path(), fs::perms::all);
    for (const auto& entry : fs::recursive_directory_iterator(tmp_.path()))
        fs::permissions(entry.path(), fs::perms::all);
    fs::create_directories(destination());
    fs::permissions(destination(), fs::perms::all);

    ::chmod((source() / "Dokumente").c_str(), 0);
    const int skipped = run_unprivileged([&] {
        Cells cells;
        const BackupReport report = backup(source(), destination(), cells);
        const auto lines = messages(cells);
        const bool warned = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.starts_with("Warnung: ") && line.find("Dokumente übersprungen: ") != std::string::npos;
        });
        return report.succeeded && report.skipped == 1 && warned ? 0 : 1;
    });
    EXPECT_EQ(skipped, 0);

    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ::chmod(source().c_str(), 0);
    const int incomplete = run_unprivileged([&] {
        Cells cells;
        const BackupReport report = backup(source(), destination(), cells);
        const auto lines = messages(cells);
        const bool reported = lines.size() >= 2 && lines[lines.size() - 2].starts_with("Fehler beim Hinzufügen von ") &&
                              lines.back().starts_with("Backup unvollständig! 0 Dateien");
        return !report.succeeded && reported && !cells.last_backup.get() ? 0 : 1;
    });
    ::chmod(source().c_str(), 0755);
    ::chmod((source() / "Dokumente").c_str(), 0755);
    EXPECT_EQ(incomplete, 0);
    // The incomplete run still finished its archive and recorded what it packed (nothing).
    EXPECT_EQ(files_with_extension(destination(), ".7z").size(), 2u);
    EXPECT_EQ(files_with_extension(destination(), ".json").size(), 2u);
#endif
}

}  // namespace
