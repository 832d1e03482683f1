// Log lines: "[HH:MM:SS] " and a German message, kept in a shared list per profile and one
// for the restore dialog. Only add_log trims; the other appenders never remove lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/shared_cell.h"

using LogLines = std::vector<std::string>;
using LogCell = SharedCell<LogLines>;

inline constexpr std::size_t kLogTrimLimit = 100;

// "[%H:%M:%S] " of the local time now.
std::string log_stamp();

// Appends the stamped text, then drops the oldest line if the list holds more than 100.
void add_log(const LogCell& logs, std::string_view text);

// Appends the stamped text without trimming.
void append_log(const LogCell& logs, std::string_view text);

// Appends the text as it stands (the few error lines of a backup run carry no stamp).
void append_unstamped(const LogCell& logs, std::string_view line);

// Removes every line.
void clear_log(const LogCell& logs);
