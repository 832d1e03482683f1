// The application state behind the main window and the actions its frame applies after
// drawing: adding and deleting tabs, saving, starting and stopping backups, starting a
// restore. Nothing here draws, so all of it runs without a window.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "app/backup_worker.h"
#include "app/config.h"
#include "app/profile_state.h"
#include "app/restore_job.h"
#include "restore/extract_archive.h"

struct AppState {
    std::vector<ProfileState> profiles;
    std::size_t selected_tab = 0;
    AppSettings settings;
    bool show_about = false;
    bool show_manual = false;
    bool show_settings = false;
    RestoreState restore;
};

// The windows the header opens, each shown while its flag in the state is set.
enum class Dialog { about, manual, settings, restore };
bool& dialog_flag(AppState& state, Dialog dialog);

// What the actions reach outside the state. The store is not owned.
struct AppServices {
    ConfigStore* store = nullptr;
    WorkerServices worker{};
    Extractor extractor{};
    ThreadLauncher restore_launch = launch_detached;
};

// The production wiring: config.json in the working directory (with the autostart hook
// installed), the real backup run and the 7z reader.
AppServices default_app_services();

// What the central panel asked for while it was drawn; at most one of each per frame.
struct PanelActions {
    bool add_tab = false;
    bool save = false;
    std::optional<std::size_t> start_backup{};  // tab index
    std::optional<std::size_t> stop_backup{};   // tab index
    std::optional<std::size_t> delete_tab{};    // applied after every window of the frame
    std::optional<Dialog> open_dialog{};
};

// A profile at run time with fresh cells.
ProfileState make_profile(BackupConfig config);

// The loaded profiles in file order and the settings; everything else at its start value.
AppState load_app_state(ConfigStore& store);

// Writes every profile's config and the settings.
bool save_app_state(const AppState& state, ConfigStore& store);

// Appends a default profile and shows it. Nothing is saved.
void add_tab(AppState& state);

// An index at or beyond the number of tabs shows the first tab (or none when empty).
void clamp_selection(AppState& state);

// Removes the tab at index (if it exists), keeps the selection inside the list, and saves
// (when there is a store). Workers of the removed profile keep running on their own shares
// of its cells.
void delete_tab(AppState& state, std::size_t index, ConfigStore* store);

// Applies the panel's actions except the deletion, which waits for the end of the frame.
void apply_panel_actions(AppState& state, const PanelActions& actions, const AppServices& services);

// The restore dialog's start button.
void start_restore_action(AppState& state, const AppServices& services);
