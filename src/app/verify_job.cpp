/*
 * Prepares the restore dialog's shared cells, then hands the folder check to a launched worker
 * that reports through those same cells.
 */
#include "app/verify_job.h"

#include <exception>

#include "app/logged_run.h"
#include "platform/path_text.h"
#include "restore/verify_backup.h"

bool run_verify(const std::string& backup_folder, const LogCell& log, const ProgressCell& progress,
                const SharedCell<bool>& running) noexcept {
    return run_logged(log, running,
                      [&] { return verify_backup_folder(path_from_text(backup_folder), log, progress); });
}

void start_verify(RestoreState& state, const ThreadLauncher& launch) {
    state.restore_log.update([](LogLines& lines) {
        lines.clear();
        lines.push_back(log_stamp() + kVerifyStartedText);
    });
    // Must precede the launch: a quick worker could otherwise clear the flag first, and setting it
    // afterwards would leave it true for good.
    state.verify_running.set(true);
    state.restore_progress.set(0.0f);

    try {
        // Captured by value, so the detached worker never refers to `state`.
        launch([source = state.restore_source, log = state.restore_log, progress = state.restore_progress,
                running = state.verify_running] { run_verify(source, log, progress, running); });
    } catch (const std::exception& e) {
        // run_verify is noexcept, so an exception here means no worker took over to clear the
        // flag.
        append_log(state.restore_log, std::string("Fehler: ") + e.what());
        state.verify_running.set(false);
    }
}
