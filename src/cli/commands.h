// The subcommands of ostrivo-cli. Each takes its arguments (after the command word) and
// returns the process exit status.
#pragma once

#include <string>
#include <vector>

using Args = std::vector<std::string>;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitSkipped = 3;

int cli_backup(const Args& args);
int cli_restore(const Args& args);
int cli_list(const Args& args);
int cli_run(const Args& args);

// The usage text, printed by --help and after a usage error.
const char* usage_text();
