#include <algorithm>
#include <cstdio>

#include "app/backup_upkeep.h"
#include "app/backup_worker.h"
#include "app/config.h"
#include "backup/backup_run.h"
#include "cli/commands.h"
#include "cli/log_follower.h"

namespace {

// A failed run outweighs one that skipped entries, which outweighs a clean one.
int worse(int a, int b) {
    const auto rank = [](int status) { return status == kExitFailed ? 2 : status == kExitSkipped ? 1 : 0; };
    return rank(a) >= rank(b) ? a : b;
}

int run_profile(const BackupConfig& config) {
    std::printf("== %s\n", config.name.c_str());
    std::fflush(stdout);
    LogCell logs;
    if (config.source_path.empty() || config.destination_path.empty()) {
        add_log(logs, kBackupPathsMissingText);
        std::printf("%s\n", logs.get().back().c_str());
        return kExitFailed;
    }
    LastBackupCell last_backup;
    ProgressCell progress(0.0f);
    BackupReport report;
    const BackupUpkeep upkeep{.verify_after_backup = config.verify_after_backup, .keep_backups = config.keep_backups};
    follow_job(logs, progress, [&] {
        report = run_backup_with_upkeep(config.source_path, config.destination_path, config.destination_path_alt,
                                        config.exceptions, config.use_gitignore, config.backup_mode, upkeep, logs,
                                        last_backup, progress);
    });
    if (!report.succeeded) return kExitFailed;
    return report.skipped > 0 ? kExitSkipped : kExitOk;
}

}  // namespace

int cli_run(const Args& names) {
    const ConfigFile config = load_config();
    for (const auto& name : names) {
        const bool known = std::any_of(config.backups.begin(), config.backups.end(),
                                       [&](const BackupConfig& profile) { return profile.name == name; });
        if (!known) {
            std::fprintf(stderr, "ostrivo-cli run: no profile named '%s' in config.json\n", name.c_str());
            return kExitUsage;
        }
    }
    int status = kExitOk;
    for (const auto& profile : config.backups) {
        if (!names.empty() && std::find(names.begin(), names.end(), profile.name) == names.end()) continue;
        status = worse(status, run_profile(profile));
    }
    return status;
}
