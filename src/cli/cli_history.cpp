// verify and prune: the health of a backup folder from the terminal.
#include <charconv>
#include <cstdio>

#include "backup/prune.h"
#include "cli/commands.h"
#include "cli/log_follower.h"
#include "platform/path_text.h"
#include "restore/verify_backup.h"

std::optional<std::uint64_t> parse_keep_count(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    // Emptiness is tested first because front() must not be called on an empty string.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    const auto [at, ec] = std::from_chars(text.data(), end, value);
    // Both tests are needed: "12x" parses as 12 but stops at the x, and a number too large for 64
    // bits sets ec. "0" passes and gives 0.
    if (ec != std::errc() || at != end) return std::nullopt;
    return value;
}

int cli_verify(const Args& args) {
    if (args.size() != 1) {
        return usage_error("verify", "needs BACKUP_DIR");
    }
    LogCell log;
    SharedCell<float> progress(0.0f);
    bool sound = false;
    // If the job throws, follow_job logs the exception and sound keeps its false, so the command
    // still fails.
    follow_job(log, progress, [&] { sound = verify_backup_folder(path_from_text(args[0]), log, progress); });
    return sound ? kExitOk : kExitFailed;
}

int cli_prune(const Args& args) {
    // Binds the command name. Without the :: the call inside would name this variable instead of
    // the function.
    const auto usage_error = [](const std::string& message) { return ::usage_error("prune", message); };
    std::vector<std::string> positional;
    std::optional<std::uint64_t> keep;
    bool dry_run = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--keep") {
            if (i + 1 == args.size()) return usage_error("--keep needs a number");
            keep = parse_keep_count(args[++i]);
            if (!keep) return usage_error("--keep needs a number");
        } else if (arg == "--dry-run") {
            dry_run = true;
        } else if (arg.starts_with("--")) {
            return usage_error("unknown option");
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 1) return usage_error("needs BACKUP_DIR");
    // There is no default count: nothing is deleted unless the user says how much to keep.
    if (!keep) return usage_error("needs --keep N");

    LogCell log;
    SharedCell<float> progress(0.0f);
    PruneReport report;
    // prune_folder is not given the progress cell, which exists because follow_job takes one and
    // stays at 0.
    follow_job(log, progress, [&] { report = prune_folder(path_from_text(positional[0]), *keep, dry_run, log); });
    return report.failed == 0 ? kExitOk : kExitFailed;
}
