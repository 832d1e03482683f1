#include "app/backup_upkeep.h"
#include "app/backup_worker.h"

BackupRunner default_backup_runner() {
    return [](const WorkerJob& job) {
        // The window does not look at the report: every outcome is already in the log.
        const BackupUpkeep upkeep{.verify_after_backup = job.verify_after_backup, .keep_backups = job.keep_backups};
        (void)run_backup_with_upkeep(job.source_path, job.destination_path, job.destination_path_alt, job.exceptions,
                                     job.use_gitignore, job.backup_mode, upkeep, job.logs, job.last_backup,
                                     job.progress);
    };
}
