// Bringing the system's start-with-logon entry in line with the saved `autostart` setting.
// Runs after every successful save; the store's own failures are ignored (the next save
// tries again), only a missing executable path is handed back for the save's message.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/autostart_store.h"

using ExecutablePathSource = std::function<std::expected<std::filesystem::path, std::string>()>;

// The policy against any store: find the executable, query, then enable when wanted and
// missing, disable when unwanted and present, nothing otherwise.
std::expected<void, std::string> apply_autostart_with(bool autostart, AutostartStore& store,
                                                      const ExecutablePathSource& executable);

// The policy against this platform's store and executable; the hook that saving calls.
std::expected<void, std::string> apply_autostart(bool autostart);
