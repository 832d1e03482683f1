// Starting the background threads of the window: backup workers and the restore run.
#pragma once

#include <functional>

// Runs `body` on a new thread that nobody joins. Throws std::system_error when the system
// refuses the thread, like std::thread does.
using ThreadLauncher = std::function<void(std::function<void()> body)>;

void launch_detached(std::function<void()> body);
