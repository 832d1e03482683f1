#include "app/backup_worker.h"
#include "backup/backup_run.h"

BackupRunner default_backup_runner() {
    return [](const WorkerJob& job) {
        // The window does not look at the report: every outcome is already in the log.
        (void)run_backup(job.source_path, job.destination_path, job.destination_path_alt, job.exceptions,
                         job.use_gitignore, job.backup_mode, job.logs, job.last_backup, job.progress);
    };
}
