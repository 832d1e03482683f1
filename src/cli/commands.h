// The subcommands of ostrivo-cli. Each takes its arguments (after the command word) and
// returns the process exit status.
#pragma once

#include <cstdint>
#include <optional>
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
int cli_verify(const Args& args);
int cli_prune(const Args& args);
int cli_files(const Args& args);

// The N of --keep N: a plain decimal number.
std::optional<std::uint64_t> parse_keep_count(const std::string& text);

// The usage text, printed by --help and after a usage error.
const char* usage_text();

// "ostrivo-cli COMMAND: MESSAGE" and the usage text on stderr; returns kExitUsage.
int usage_error(const char* command, const std::string& message);
