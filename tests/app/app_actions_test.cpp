#include "app/app_actions.h"

#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/tree.h"
#include "worker_test_support.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

namespace fs = std::filesystem;

// The paths are derived from the name, so a test can tell from "/src/B" which profile a job was
// made for.
BackupConfig named(std::string name) {
    BackupConfig config;
    config.name = std::move(name);
    config.source_path = "/src/" + config.name;
    config.destination_path = "/dst/" + config.name;
    return config;
}

// Messages of a log without their "[HH:MM:SS] " stamps.
std::vector<std::string> messages(const LogCell& logs) {
    // The stamp is 11 characters long: two brackets, eight for the time and one space. A line of
    // 11 characters or fewer is kept whole, so a message without a stamp still shows up in a
    // failure.
    std::vector<std::string> out;
    for (const auto& line : logs.get()) out.push_back(line.size() > 11 ? line.substr(11) : line);
    return out;
}

// Holds a config store in a folder of its own for each test. The state returned by load() is
// separate from the file, so a change in memory reaches the disk only through an action that
// saves.
class AppActions : public testing::Test {
protected:
    AppActions() : store_(dir_ / "config.json", {}, errors_) {}

    // A config.json with these profiles, loaded the way the window loads it.
    AppState load(const std::vector<std::string>& names, AppSettings settings = {}) {
        ConfigFile file;
        file.settings = settings;
        for (const auto& name : names) file.backups.push_back(named(name));
        // Replaces the file of an earlier load, so one test can call this several times and start
        // afresh.
        test_tree::write_file(store_.path(), serialize_config(file));
        return load_app_state(store_);
    }

    // Reads the file from disk and not the state in memory. If it does not parse, the test is
    // marked as failed and goes on with an empty config, so the checks after it do not touch a
    // missing value.
    ConfigFile saved() {
        auto parsed = parse_config(test_tree::read_file(store_.path()));
        EXPECT_TRUE(parsed.has_value()) << parsed.error();
        return parsed.value_or(ConfigFile{});
    }

    static std::vector<std::string> names(const std::vector<BackupConfig>& configs) {
        std::vector<std::string> out;
        for (const auto& c : configs) out.push_back(c.name);
        return out;
    }
    static std::vector<std::string> names(const AppState& state) {
        std::vector<std::string> out;
        for (const auto& p : state.profiles) out.push_back(p.config.name);
        return out;
    }

    // The declaration order matters: the store is built from the folder's path and the error
    // stream, so both must exist before it and outlive it.
    test_tree::TempDir dir_;
    std::ostringstream errors_;
    ConfigStore store_;
};

TEST_F(AppActions, LoadBuildsOneProfilePerConfigWithFreshCells) {
    AppState state = load({"A", "B"}, AppSettings{Language::Arabic, true, Theme::Light});
    ASSERT_THAT(names(state), ElementsAre("A", "B"));
    EXPECT_EQ(state.profiles[1].config, named("B"));
    EXPECT_EQ(state.settings, (AppSettings{Language::Arabic, true, Theme::Light}));
    EXPECT_EQ(state.selected_tab, 0u);
    EXPECT_FALSE(state.show_about || state.show_manual || state.show_settings || state.restore.show_restore);
    for (const ProfileState& p : state.profiles) {
        EXPECT_TRUE(p.logs.get().empty());
        EXPECT_FALSE(p.is_running.get());
        EXPECT_FALSE(p.last_backup.get().has_value());
        EXPECT_EQ(p.progress.get(), 0.0f);
    }
    // Shared cells would show the log of one profile in the tab of another.
    EXPECT_FALSE(state.profiles[0].logs.shares_with(state.profiles[1].logs));

    // No file: the first-run profile; an empty list: no profiles at all.
    fs::remove(store_.path());
    // A missing file and an empty list are different cases: the first yields one default profile,
    // the second none.
    EXPECT_THAT(names(load_app_state(store_)), ElementsAre("Neues Backup"));
    EXPECT_TRUE(load({}).profiles.empty());
}

TEST_F(AppActions, AddTabAppendsADefaultProfileAndShowsItWithoutSaving) {
    AppState state = load({"A"});
    // Loading has just written the file; with it gone, the check at the end can tell whether
    // adding a tab saved anything.
    fs::remove(store_.path());
    // Gives the first profile a log line, so that an empty log in the new one shows that its cells
    // are not copies.
    append_log(state.profiles[0].logs, "old line");

    apply_panel_actions(state, PanelActions{.add_tab = true}, AppServices{.store = &store_});

    ASSERT_EQ(state.profiles.size(), 2u);
    EXPECT_EQ(state.selected_tab, 1u);
    EXPECT_EQ(state.profiles[1].config, BackupConfig{});
    EXPECT_EQ(state.profiles[1].config.name, "Neues Backup");
    EXPECT_TRUE(state.profiles[1].logs.get().empty());
    EXPECT_FALSE(state.profiles[1].logs.shares_with(state.profiles[0].logs));
    EXPECT_FALSE(fs::exists(store_.path()));
}

// One deletion: the profiles before it, the selected tab, which is also the one deleted, and the
// names and selection expected afterwards.
struct DeleteCase {
    const char* what;
    std::vector<std::string> before;
    std::size_t selected;
    std::vector<std::string> after;
    std::size_t selected_after;
};

TEST_F(AppActions, DeleteRemovesTheTabKeepsTheSelectionInsideAndSaves) {
    // The index stays where it is unless it falls off the end. Deleting 1 of A, B, C keeps 1,
    // which is now C; deleting 2 leaves two tabs, so the selection drops to 1. With no tab left it
    // is 0.
    const std::vector<DeleteCase> cases = {
        {"last of three selected: the new last tab", {"A", "B", "C"}, 2, {"A", "B"}, 1},
        {"first of three: the former second", {"A", "B", "C"}, 0, {"B", "C"}, 0},
        {"middle of three: the one that followed", {"A", "B", "C"}, 1, {"A", "C"}, 1},
        {"down to one", {"A", "B"}, 1, {"A"}, 0},
        {"the only one", {"A"}, 0, {}, 0},
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.what);
        AppState state = load(c.before);
        state.selected_tab = c.selected;
        delete_tab(state, c.selected, &store_);
        EXPECT_THAT(names(state), ElementsAreArray(c.after));
        EXPECT_EQ(state.selected_tab, c.selected_after);
        // Read back from disk, since the deletion has to save without a separate save action.
        EXPECT_THAT(names(saved().backups), ElementsAreArray(c.after));
    }
}

TEST_F(AppActions, DeleteOfAMissingIndexChangesAndSavesNothing) {
    AppState state = load({"A", "B"});
    fs::remove(store_.path());
    // Index 2 is the first one past two profiles, the closest value that has to be refused.
    delete_tab(state, 2, &store_);
    EXPECT_THAT(names(state), ElementsAre("A", "B"));
    EXPECT_FALSE(fs::exists(store_.path()));
}

TEST_F(AppActions, ADeletedProfilesWorkerKeepsItsCells) {
    AppState state = load({"A", "B"});
    // A copy of the cell refers to the same log, as a running worker's copy does. It must stay
    // usable after the profile that owned the original is gone.
    const LogCell kept = state.profiles[0].logs;
    delete_tab(state, 0, &store_);
    append_log(kept, "still running");
    EXPECT_THAT(messages(kept), ElementsAre("still running"));
    // Index 0 is B now; the late line of A's worker must not turn up in its log.
    EXPECT_TRUE(state.profiles[0].logs.get().empty());
}

TEST_F(AppActions, ClampShowsTheFirstTabForAnIndexBeyondTheList) {
    AppState state = load({"A", "B"});
    state.selected_tab = 1;
    clamp_selection(state);
    EXPECT_EQ(state.selected_tab, 1u);
    // Equal to the number of profiles and so just outside; the result is the first tab and not the
    // nearest one.
    state.selected_tab = 2;
    clamp_selection(state);
    EXPECT_EQ(state.selected_tab, 0u);
    AppState empty = load({});
    empty.selected_tab = 3;
    clamp_selection(empty);
    EXPECT_EQ(empty.selected_tab, 0u);
}

TEST_F(AppActions, SaveWritesEveryProfileAndTheSettings) {
    AppState state = load({"A", "B"});
    state.profiles[1].config.exceptions = "*.tmp, build";
    state.profiles[1].config.interval_value = "abc";  // kept as typed
    state.profiles[1].config.backup_mode = BackupMode::Incremental;
    // An empty name has to survive the save as well; it is compared with the rest of the config
    // below.
    state.profiles[0].config.name = "";
    state.settings.theme = Theme::Dark;
    // Adding does not save by itself, so the third profile reaches the file through the save that
    // follows.
    apply_panel_actions(state, PanelActions{.add_tab = true}, AppServices{.store = &store_});
    apply_panel_actions(state, PanelActions{.save = true}, AppServices{.store = &store_});

    const ConfigFile file = saved();
    ASSERT_EQ(file.backups.size(), 3u);
    // Compares whole configs by position, which covers the order of the profiles too.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(file.backups[i], state.profiles[i].config) << i;
    EXPECT_EQ(file.settings, state.settings);

    // With no profiles the file holds an empty list.
    AppState empty = load({"A"});
    // The load above left A in the file, so the empty list read back can only come from this save.
    empty.profiles.clear();
    apply_panel_actions(empty, PanelActions{.save = true}, AppServices{.store = &store_});
    EXPECT_TRUE(saved().backups.empty());
}

TEST_F(AppActions, StartAndStopGoThroughTheWorker) {
    AppState state = load({"A", "B"});
    // Worker bodies wait here until the test runs them, so the states in between are seen.
    std::vector<std::function<void()>> workers;
    // Filled by the fake backup in place of copying files; its length shows how many runs took
    // place.
    std::vector<std::string> sources;
    AppServices services{.store = &store_,
                         .worker = WorkerServices{.run_backup =
                                                      [&](const WorkerJob& job) {
                                                          sources.push_back(job.inputs.source_path);
                                                          job.progress.set(0.5f);
                                                      },
                                                  .launch = [&](std::function<void()> body) {
                                                      // Keeps the body and starts no thread. The test
                                                      // later calls it on its own thread, so the two
                                                      // vectors need no lock.
                                                      workers.push_back(std::move(body));
                                                  }}};

    apply_panel_actions(state, PanelActions{.start_backup = 1}, services);
    // The flag is set by the start itself, before the worker body has run at all.
    EXPECT_TRUE(state.profiles[1].is_running.get());
    EXPECT_FALSE(state.profiles[0].is_running.get());
    ASSERT_EQ(workers.size(), 1u);
    workers.back()();
    // A one-off run shows the profile stopped again.
    EXPECT_FALSE(state.profiles[1].is_running.get());
    EXPECT_THAT(sources, ElementsAre("/src/B"));
    EXPECT_THAT(messages(state.profiles[1].logs), ElementsAre("Backup gestartet"));

    // Stop clears the flag and logs; the worker then ends without a run.
    state.profiles[0].config.interval_value = "5";
    apply_panel_actions(state, PanelActions{.start_backup = 0}, services);
    // Stopped while the body still waits in the vector, so the body finds the flag already cleared
    // when it is called below.
    apply_panel_actions(state, PanelActions{.stop_backup = 0}, services);
    EXPECT_FALSE(state.profiles[0].is_running.get());
    ASSERT_EQ(workers.size(), 2u);
    workers.back()();
    // Still the one entry from the first part: the stopped worker did not reach the backup
    // function.
    EXPECT_THAT(sources, ElementsAre("/src/B"));
    EXPECT_THAT(messages(state.profiles[0].logs), ElementsAre("Backup gestartet", "Backup gestoppt"));

    // An index beyond the list does nothing.
    apply_panel_actions(state, PanelActions{.start_backup = 7, .stop_backup = 9}, services);
    // Two profiles make 0 and 1 the valid indices; both 7 and 9 have to be ignored without a
    // launch.
    EXPECT_EQ(workers.size(), 2u);
}

TEST_F(AppActions, StartWithoutFoldersIsRefusedWithALogLine) {
    AppState state = load({"A"});
    // The destination stays set, so one empty path is enough for the refusal.
    state.profiles[0].config.source_path.clear();
    Threads threads;
    AppServices services{.store = &store_,
                         .worker = WorkerServices{.run_backup = [](const WorkerJob&) {}, .launch = threads.launcher()}};
    apply_panel_actions(state, PanelActions{.start_backup = 0}, services);
    // The refusal comes before the launch, so there is no thread to join and the running flag
    // stays down.
    EXPECT_EQ(threads.started(), 0u);
    EXPECT_FALSE(state.profiles[0].is_running.get());
    EXPECT_THAT(messages(state.profiles[0].logs), ElementsAre("Fehler: Bitte Quell- und Zielpfad konfigurieren!"));
}

TEST_F(AppActions, RestoreStartUsesTheFolderTextsAndTheGivenExtractor) {
    AppState state = load({"A"});
    // This folder is never created. The test is about how the restore starts and ends, not about
    // what it extracts.
    state.restore.restore_source = (dir_ / "missing").string();
    state.restore.restore_target = (dir_ / "target").string();
    append_log(state.restore.restore_log, "old");
    Threads threads;
    AppServices services{.store = &store_,
                         .extractor = [](const fs::path&, const fs::path&,
                                         sevenz::WrittenPaths&, const ExtractChoice&) -> std::expected<void, sevenz::ArchiveError> { return {}; },
                         .restore_launch = threads.launcher()};
    start_restore_action(state, services);
    // The checks below read what the restore thread wrote, so it has to be finished first.
    threads.join_all();
    EXPECT_FALSE(state.restore.restore_running.get());
    const auto log = messages(state.restore.restore_log);
    ASSERT_FALSE(log.empty());
    // The line "old" no longer comes first, so the start does not simply add to the previous log.
    EXPECT_EQ(log.front(), "Wiederherstellung gestartet");
    EXPECT_EQ(threads.started(), 1u);
}

}  // namespace
