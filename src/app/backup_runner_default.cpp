#include "app/backup_upkeep.h"
#include "app/backup_worker.h"

BackupRunner default_backup_runner() {
    return [](const WorkerJob& job) {
        // The run appends its lines without trimming, so they follow the ones counted here;
        // should the log be cleared meanwhile, the search starts at its beginning.
        const std::size_t before = job.logs.read([](const LogLines& lines) { return lines.size(); });
        const BackupUpkeep upkeep{.verify_after_backup = job.verify_after_backup, .keep_backups = job.keep_backups};
        const UpkeepReport report =
            run_backup_with_upkeep(job.inputs, upkeep, job.logs, job.last_backup, job.progress);
        const RunResult result = report.verification_failed ? RunResult::verification_failed
                                 : !report.succeeded        ? RunResult::failed
                                 : report.skipped > 0       ? RunResult::skipped_files
                                                            : RunResult::succeeded;
        std::string first_error;
        if (result != RunResult::succeeded) {
            job.logs.read([&](const LogLines& lines) {
                const std::size_t from = before <= lines.size() ? before : 0;
                first_error = result == RunResult::skipped_files ? first_line_starting(lines, from, {"Warnung"})
                                                                 : first_line_starting(lines, from, {"Fehler"});
                // A failure without an error line still names its last line.
                if (first_error.empty() && lines.size() > from)
                    first_error = first_line_starting({lines.back()}, 0, {""});
            });
        }
        report_outcome(job.outcome, result, std::move(first_error));
    };
}
