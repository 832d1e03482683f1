/*
 * Runs one backup and carries its report through two optional steps, where a failed run or a
 * failed verification returns early and skips the rest. The archive path in that report drives
 * both steps: verification reads that file, and pruning takes its folder, source name and stamp
 * from it. The run's time waits in a private cell and reaches the caller's cell only past those
 * early returns.
 */
#include "app/backup_upkeep.h"

#include "backup/backup_files.h"
#include "backup/prune.h"
#include "platform/path_text.h"

UpkeepReport run_backup_with_upkeep(const BackupInputs& inputs, const BackupUpkeep& upkeep, const LogCell& logs,
                                    const LastBackupCell& last_backup, const ProgressCell& progress) {
    // The run records its time here first, so that a backup that fails its verification
    // never shows as the last one.
    const LastBackupCell this_run;
    UpkeepReport report{run_backup(inputs.source_path, inputs.destination_path, inputs.destination_path_alt,
                                   inputs.exceptions, inputs.use_gitignore, inputs.backup_mode, logs, this_run,
                                   progress)};
    if (!report.succeeded) return report;

    if (upkeep.verify_after_backup) {
        append_log(logs, kVerifyingText);
        const auto files = upkeep.verify(report.archive);
        if (!files) {
            append_log(logs, kVerifyFailedText + files.error());
            report.succeeded = false;
            report.verification_failed = true;
            return report;
        }
        append_log(logs, archive_sound_line(report.archive, *files));
    }
    // With verification switched off this directly follows the run. It comes before pruning, whose
    // result is discarded and so changes neither the time nor the report.
    last_backup.set(this_run.get());

    if (upkeep.keep_backups != 0) {
        // The run's own name says which source name and which chain are its own.
        if (const auto written = parse_backup_file_name(path_text(report.archive.filename())))
            (void)prune_backups(report.archive.parent_path(), written->source_name, upkeep.keep_backups,
                                written->stamp, false, logs);
    }
    return report;
}

// The interval, verify and keep settings stay out, because start_backup puts them into the job
// itself.
BackupInputs backup_inputs(const BackupConfig& config) {
    return {.source_path = config.source_path,
            .destination_path = config.destination_path,
            .destination_path_alt = config.destination_path_alt,
            .exceptions = config.exceptions,
            .use_gitignore = config.use_gitignore,
            .backup_mode = config.backup_mode};
}
