// What the tray menu does to the profiles, and whether closing the window ends the program.
#pragma once

#include "app/app_actions.h"

// Starts every profile that is not running (one without paths logs why, as its button does).
void start_all(AppState& state, const WorkerServices& services);

// Stops every running profile.
void stop_all(AppState& state);

// With "keep running" on and a profile started, closing the window hides it; otherwise
// closing ends the program and its runs.
bool hides_on_close(const AppState& state);
