/*
 * Carries out what a frame asked for by changing AppState, and moves profiles between the store
 * and their running form. Loaded and added profiles both go through make_profile, so they start
 * alike. Tab indices are checked against the list before use, and a request for a tab that does
 * not exist is dropped.
 */
#include "app/app_actions.h"

#include <utility>

bool& dialog_flag(AppState& state, Dialog dialog) {
    switch (dialog) {
        case Dialog::about: return state.show_about;
        case Dialog::manual: return state.show_manual;
        case Dialog::settings: return state.show_settings;
        case Dialog::restore: break;
    }
    // The restore flag lives in the nested RestoreState, and returning it after the switch gives
    // every path a reference.
    return state.restore.show_restore;
}

ProfileState make_profile(BackupConfig config) {
    ProfileState profile;
    profile.config = std::move(config);
    return profile;
}

AppState load_app_state(ConfigStore& store) {
    ConfigFile file = store.load();
    AppState state;
    state.settings = file.settings;
    state.profiles.reserve(file.backups.size());
    for (BackupConfig& config : file.backups) state.profiles.push_back(make_profile(std::move(config)));
    return state;
}

bool save_app_state(const AppState& state, ConfigStore& store) {
    std::vector<BackupConfig> configs;
    configs.reserve(state.profiles.size());
    for (const ProfileState& profile : state.profiles) configs.push_back(profile.config);
    return store.save_all(configs, state.settings);
}

void add_tab(AppState& state) {
    state.profiles.push_back(make_profile(BackupConfig{}));
    state.selected_tab = state.profiles.size() - 1;
}

void clamp_selection(AppState& state) {
    if (state.selected_tab >= state.profiles.size()) state.selected_tab = 0;
}

void delete_tab(AppState& state, std::size_t index, ConfigStore* store) {
    if (index >= state.profiles.size()) return;
    state.profiles.erase(state.profiles.begin() + static_cast<std::ptrdiff_t>(index));
    // Deleting the last of three tabs while it is shown leaves two, so index 2 becomes 1; an empty
    // list gets 0.
    if (state.selected_tab >= state.profiles.size()) {
        state.selected_tab = state.profiles.empty() ? 0 : state.profiles.size() - 1;
    }
    if (store != nullptr) save_app_state(state, *store);
}

void apply_panel_actions(AppState& state, const PanelActions& actions, const AppServices& services) {
    if (actions.start_backup && *actions.start_backup < state.profiles.size()) {
        start_backup(state.profiles[*actions.start_backup], services.worker);
    }
    if (actions.stop_backup && *actions.stop_backup < state.profiles.size()) {
        stop_backup(state.profiles[*actions.stop_backup]);
    }
    if (actions.add_tab) add_tab(state);
    if (actions.open_dialog) dialog_flag(state, *actions.open_dialog) = true;
    // Saving comes after add_tab, so a tab added in the same frame is written too.
    if (actions.save && services.store != nullptr) save_app_state(state, *services.store);
}

void start_restore_action(AppState& state, const AppServices& services) {
    start_restore(state.restore, services.extractor, services.restore_launch);
}
