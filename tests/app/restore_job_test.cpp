/*
 * Runs start_restore on folders of small dummy files with an extractor that only records its
 * calls, then compares log lines, progress and the running flag with the expected ones. A test
 * fills a folder, Restore::run puts the paths into the state, starts the restore and joins its
 * thread, and results are read only after that. The fake and the state share the progress and
 * running cells, which is how the fake can note their values at the moment of each extraction.
 */
#include "app/restore_job.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/tree.h"
#include "worker_test_support.h"

namespace fs = std::filesystem;
using test_tree::TempDir;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatNear;
using ::testing::Pointwise;

namespace {

// Stands in for the 7z reader: records what it was asked and the progress at that moment,
// and fails or throws for the archive it is told to.
struct FakeExtractor {
    // Assigned from the state's cell in Restore's constructor. The copy has to share its value
    // with the original, otherwise progress_seen would not show the steps the restore makes.
    ProgressCell progress;
    SharedCell<bool> running;
    // Compared with the file name alone, without the folder. This one makes the extractor return
    // an error, throw_on makes it throw, and the restore logs the two differently.
    std::string fail_on;
    std::string throw_on;
    std::vector<std::string> archives;
    std::vector<float> progress_seen;
    std::vector<bool> running_seen;
    std::vector<fs::path> targets;

    // The lambda keeps a pointer to this object, so the fake must outlive each call of the
    // extractor made from it.
    Extractor get() {
        return [this](const fs::path& archive, const fs::path& target,
                      sevenz::WrittenPaths&, const ExtractChoice&) -> std::expected<void, sevenz::ArchiveError> {
            const std::string name = archive.filename().string();
            // Recording comes before the throw and the error return, so the archive that fails is
            // in the lists too.
            archives.push_back(name);
            progress_seen.push_back(progress.get());
            running_seen.push_back(running.get());
            targets.push_back(target);
            if (name == throw_on) throw std::runtime_error("kaputt geworfen");
            if (name == fail_on) return std::unexpected(sevenz::archive_fault("Daten beschädigt"));
            return {};
        };
    }
};

struct Restore {
    RestoreState state;
    FakeExtractor extractor;
    std::vector<std::thread> threads;

    Restore() {
        extractor.progress = state.restore_progress;
        extractor.running = state.restore_running;
    }

    // Returns only when the restore's thread has ended, so a test can read the state and the fake
    // without racing it. It can be called again on the same object.
    void run(const fs::path& source, const fs::path& target) {
        state.restore_source = source.string();
        state.restore_target = target.string();
        start_restore(state, extractor.get(), [this](std::function<void()> body) { threads.emplace_back(std::move(body)); });
        for (auto& t : threads) t.join();
        // A second run would otherwise join threads that are already joined, which throws.
        threads.clear();
        // Holds however the restore ended: completed, stopped by a failed archive, or left by an
        // exception.
        EXPECT_FALSE(state.restore_running.get());
    }
};

// The content is no real archive. The fake never opens the files, so only their names and number
// matter.
void make_archives(const fs::path& folder, std::initializer_list<const char*> names) {
    fs::create_directories(folder);
    for (const char* name : names) std::ofstream(folder / name) << "7z";
}

TEST(RestoreRun, EmptyFolderGivesThreeLines) {
    TempDir tmp;
    fs::create_directories(tmp.path() / "backups");
    Restore r;
    r.run(tmp.path() / "backups", tmp.path() / "out");
    EXPECT_THAT(log_texts(r.state.restore_log),
                ElementsAre("Wiederherstellung gestartet", "0 Archive gefunden", "Wiederherstellung abgeschlossen"));
    // No archive means no step to count, so progress stays at 0 although the closing line is
    // logged.
    EXPECT_EQ(r.state.restore_progress.get(), 0.0f);
}

TEST(RestoreRun, ExtractsEveryArchiveInListOrder) {
    TempDir tmp;
    const fs::path backups = tmp.path() / "backups";
    // Created out of date order on purpose: the 14th must still be extracted first, whatever order
    // the folder is read in.
    make_archives(backups, {"Docs_2024-01-16_10-00-00.7z", "Docs_2024-01-14_10-00-00.7z", "Docs_2024-01-15_10-00-00.7z"});
    const fs::path target = tmp.path() / "new" / "target";  // created with its parent
    Restore r;
    r.state.restore_progress.set(0.9f);  // left from an earlier restore

    r.run(backups, target);

    EXPECT_THAT(r.extractor.archives,
                ElementsAre("Docs_2024-01-14_10-00-00.7z", "Docs_2024-01-15_10-00-00.7z", "Docs_2024-01-16_10-00-00.7z"));
    // Progress before archive i of 3 is i/3. The first value, 0, also shows that the 0.9 left over
    // was reset before the first extraction.
    EXPECT_THAT(r.extractor.progress_seen, Pointwise(FloatNear(1e-6f), {0.0f, 1.0f / 3, 2.0f / 3}));
    EXPECT_THAT(r.extractor.running_seen, ElementsAre(true, true, true));
    EXPECT_EQ(r.state.restore_progress.get(), 1.0f);
    EXPECT_TRUE(fs::is_directory(target));
    // Each also accepts an empty list; the check of the three archive names above rules that out.
    EXPECT_THAT(r.extractor.targets, ::testing::Each(target));
    EXPECT_THAT(log_texts(r.state.restore_log),
                ElementsAreArray(std::vector<std::string>{"Wiederherstellung gestartet", "3 Archive gefunden",
                                  "Entpacke: " + (backups / "Docs_2024-01-14_10-00-00.7z").string(), "Erfolgreich entpackt",
                                  "Entpacke: " + (backups / "Docs_2024-01-15_10-00-00.7z").string(), "Erfolgreich entpackt",
                                  "Entpacke: " + (backups / "Docs_2024-01-16_10-00-00.7z").string(), "Erfolgreich entpackt",
                                  "Wiederherstellung abgeschlossen"}));
}

TEST(RestoreRun, FailingArchiveEndsTheLoop) {
    TempDir tmp;
    const fs::path backups = tmp.path() / "backups";
    make_archives(backups, {"A_2024-01-01_00-00-00.7z", "A_2024-01-02_00-00-00.7z", "A_2024-01-03_00-00-00.7z"});
    Restore r;
    r.extractor.fail_on = "A_2024-01-02_00-00-00.7z";

    r.run(backups, tmp.path() / "out");

    EXPECT_THAT(r.extractor.archives, ElementsAre("A_2024-01-01_00-00-00.7z", "A_2024-01-02_00-00-00.7z"));
    // One of three archives was completed, so progress stays at 1/3. The failed one does not
    // count, and the third is never passed to the extractor.
    EXPECT_THAT(r.state.restore_progress.get(), FloatNear(1.0f / 3, 1e-6f));
    EXPECT_THAT(log_texts(r.state.restore_log),
                ElementsAreArray(std::vector<std::string>{"Wiederherstellung gestartet", "3 Archive gefunden",
                                  "Entpacke: " + (backups / "A_2024-01-01_00-00-00.7z").string(), "Erfolgreich entpackt",
                                  "Entpacke: " + (backups / "A_2024-01-02_00-00-00.7z").string(),
                                  std::string("Fehler: Fehler beim Entpacken: Daten beschädigt"),
                                  std::string("Wiederherstellung abgeschlossen")}));
}

TEST(RestoreRun, MissingFolderGivesTwoLines) {
    TempDir tmp;
    Restore r;
    r.run(tmp.path() / "nowhere", tmp.path() / "out");
    EXPECT_THAT(log_texts(r.state.restore_log),
                ElementsAre("Wiederherstellung gestartet", "Fehler: Backup-Verzeichnis existiert nicht"));
    // The missing source is noticed before the target is created, and this way out logs no closing
    // line.
    EXPECT_FALSE(fs::exists(tmp.path() / "out"));
}

TEST(RestoreRun, TargetThatCannotBeCreated) {
    TempDir tmp;
    const fs::path backups = tmp.path() / "backups";
    make_archives(backups, {"A_2024-01-01_00-00-00.7z", "A_2024-01-02_00-00-00.7z"});
    // A regular file as parent makes it impossible to create the target folder below it.
    std::ofstream(tmp.path() / "blocker") << "a file where the target should be";
    Restore r;

    r.run(backups, tmp.path() / "blocker" / "target");

    EXPECT_TRUE(r.extractor.archives.empty());
    const auto lines = log_texts(r.state.restore_log);
    // Start, count, first archive, error, closing line: the target fails inside the loop, and the
    // second archive gets no line.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "Entpacke: " + (backups / "A_2024-01-01_00-00-00.7z").string());
    EXPECT_TRUE(lines[3].starts_with("Fehler: ")) << lines[3];
    EXPECT_GT(lines[3].size(), std::string("Fehler: ").size());
    // The prefix for errors returned by the extractor must be absent, because the extractor was
    // never called. The rest of the message is only required not to be empty.
    EXPECT_FALSE(lines[3].starts_with("Fehler: Fehler beim Entpacken")) << lines[3];
    EXPECT_EQ(lines[4], "Wiederherstellung abgeschlossen");
    EXPECT_EQ(r.state.restore_progress.get(), 0.0f);
}

TEST(RestoreRun, SecondStartClearsTheLog) {
    TempDir tmp;
    fs::create_directories(tmp.path() / "empty");
    Restore r;
    r.run(tmp.path() / "nowhere", tmp.path() / "out");
    // The first run left an error line in the same state. An exact match of three lines proves
    // that none of it survives.
    r.run(tmp.path() / "empty", tmp.path() / "out");
    EXPECT_THAT(log_texts(r.state.restore_log),
                ElementsAre("Wiederherstellung gestartet", "0 Archive gefunden", "Wiederherstellung abgeschlossen"));
}

TEST(RestoreRun, ThrowingExtractorBecomesALogLine) {
    TempDir tmp;
    const fs::path backups = tmp.path() / "backups";
    make_archives(backups, {"A_2024-01-01_00-00-00.7z", "A_2024-01-02_00-00-00.7z"});
    Restore r;
    r.extractor.throw_on = "A_2024-01-01_00-00-00.7z";
    // Unlike a returned error, an exception ends the log with its own text: no extraction prefix
    // and no closing line. The second archive is not tried.
    r.run(backups, tmp.path() / "out");
    EXPECT_THAT(log_texts(r.state.restore_log),
                ElementsAreArray(std::vector<std::string>{"Wiederherstellung gestartet", "2 Archive gefunden",
                                  "Entpacke: " + (backups / "A_2024-01-01_00-00-00.7z").string(),
                                  std::string("Fehler: kaputt geworfen")}));
}

TEST(RestoreRun, ThreadRefusedEndsTheRestore) {
    RestoreState state;
    state.restore_source = "/b";
    state.restore_target = "/t";
    // The launcher throws as std::thread does when the system has no thread to give. start_restore
    // has to catch this and reset the flag itself, as no body will run to do it. The temporary
    // fake lives until the call returns, which is enough here.
    start_restore(state, FakeExtractor{}.get(), [](std::function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    });
    EXPECT_FALSE(state.restore_running.get());
    const auto lines = log_texts(state.restore_log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Wiederherstellung gestartet");
    EXPECT_TRUE(lines[1].starts_with("Fehler: ")) << lines[1];
}

}  // namespace
