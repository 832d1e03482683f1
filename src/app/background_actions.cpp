/*
 * Applies the tray's bulk actions by testing each profile's is_running cell, so a call reaches
 * only profiles whose state it could change.
 */
#include "app/background_actions.h"

#include <algorithm>

void start_all(AppState& state, const WorkerServices& services) {
    // Running ones are left alone rather than told that they run already.
    for (ProfileState& profile : state.profiles)
        if (!profile.is_running.get()) start_backup(profile, services);
}

void stop_all(AppState& state) {
    for (ProfileState& profile : state.profiles)
        if (profile.is_running.get()) stop_backup(profile);
}

bool hides_on_close(const AppState& state) {
    // Without profiles any_of is false, so closing then ends the program.
    return state.settings.keep_running &&
           std::any_of(state.profiles.begin(), state.profiles.end(),
                       [](const ProfileState& p) { return p.is_running.get(); });
}
