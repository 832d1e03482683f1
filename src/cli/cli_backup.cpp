/*
 * Turns the arguments of the backup command into inputs and upkeep settings, runs one backup while
 * its log and progress are shown, and maps the report to an exit status. The whole command line is
 * parsed before the job starts, so a usage error is reported without any backup work.
 */
#include <cstdio>

#include "app/backup_upkeep.h"
#include "cli/commands.h"
#include "cli/log_follower.h"

namespace {

// Hides the two-argument function within this namespace, so the :: is needed to reach it.
int usage_error(const char* message) { return ::usage_error("backup", message); }

}  // namespace

int cli_backup(const Args& args) {
    std::vector<std::string> positional;
    BackupInputs inputs;
    BackupUpkeep upkeep;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--alt" || arg == "--exceptions") {
            if (i + 1 == args.size()) return usage_error("option needs a value");
            (arg == "--alt" ? inputs.destination_path_alt : inputs.exceptions) = args[++i];
        } else if (arg == "--no-gitignore") {
            inputs.use_gitignore = false;
        } else if (arg == "--incremental") {
            inputs.backup_mode = BackupMode::Incremental;
        } else if (arg == "--verify") {
            upkeep.verify_after_backup = true;
        } else if (arg == "--keep") {
            // The index moves only when a value follows; a trailing --keep gives nullopt and the
            // same message as a bad number.
            const auto keep = i + 1 == args.size() ? std::nullopt : parse_keep_count(args[++i]);
            if (!keep) return usage_error("--keep needs a number");
            upkeep.keep_backups = *keep;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(usage_text(), stdout);
            return kExitOk;
        } else if (arg.starts_with("--")) {
            return usage_error("unknown option");
        } else {
            positional.push_back(arg);
        }
    }
    // Counted after the loop, so the two folders may stand before, between or after the options.
    if (positional.size() != 2) return usage_error("needs SOURCE and DEST");
    inputs.source_path = positional[0];
    inputs.destination_path = positional[1];

    LogCell logs;
    LastBackupCell last_backup;
    ProgressCell progress(0.0f);
    BackupReport report;
    follow_job(logs, progress, [&] {
        report = run_backup_with_upkeep(inputs, upkeep, logs, last_backup, progress);
    });
    // Failure is tested first: skipped entries matter only for a run that succeeded.
    if (!report.succeeded) return kExitFailed;
    return report.skipped > 0 ? kExitSkipped : kExitOk;
}
