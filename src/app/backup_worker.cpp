#include "app/backup_worker.h"

#include <exception>
#include <utility>

#include "app/backup_upkeep.h"
#include "app/interval.h"
#include "common/exception_line.h"

namespace {

// True while the profile is marked running and no later start has taken over.
bool still_current(const WorkerJob& job) {
    return job.is_running.read(
        [&](bool running) { return running && job.worker_signal.generation() == job.generation; });
}

bool superseded(const WorkerJob& job) { return job.worker_signal.generation() != job.generation; }

// The end of a worker shows the profile as stopped, unless a newer start owns the cells by
// now: clearing the flag then would hide that newer worker and end its schedule.
void finish(const WorkerJob& job) {
    job.is_running.update([&](bool& running) {
        if (!superseded(job)) running = false;
    });
    if (!superseded(job)) job.progress.set(0.0f);
}

void worker_loop(const WorkerJob& job, const WorkerServices& services) {
    for (;;) {
        // Taken before the check: a stop after this point wakes the sleep below at once.
        const std::uint64_t seen_wakes = job.worker_signal.wakes();
        if (!still_current(job)) return;

        services.run_backup(job);

        if (job.interval_minutes == 0) {
            finish(job);
            return;
        }
        if (superseded(job)) return;
        job.progress.set(0.0f);
        append_log(job.logs, wait_line_text(job.interval_minutes));
        job.worker_signal.sleep(job.interval_minutes, services.minute, seen_wakes);
    }
}

}  // namespace

std::string wait_line_text(std::uint64_t minutes) { return "Warte " + std::to_string(minutes) + " Minuten..."; }

void run_worker(const WorkerJob& job, const WorkerServices& services) noexcept {
    try {
        try {
            worker_loop(job, services);
            return;
        } catch (...) {
            const std::string line = current_exception_line();
            append_log(job.logs, line);
            report_outcome(job.outcome, RunResult::failed, line);
        }
        finish(job);
    } catch (...) {
        // Only an allocation failure while reporting gets here; there is nobody left to tell.
    }
}

void start_backup(ProfileState& profile, const WorkerServices& services) {
    const bool already_running = profile.is_running.read([&](bool running) {
        if (running) add_log(profile.logs, kBackupAlreadyRunningText);
        return running;
    });
    if (already_running) return;

    const BackupConfig& config = profile.config;
    if (config.source_path.empty() || config.destination_path.empty()) {
        add_log(profile.logs, kBackupPathsMissingText);
        return;
    }

    WorkerJob job{
        .inputs = backup_inputs(config),
        .is_running = profile.is_running,
        .logs = profile.logs,
        .last_backup = profile.last_backup,
        .progress = profile.progress,
        .interval_minutes = interval_minutes(config.interval_value, config.interval_unit),
        .generation = 0,
        .worker_signal = profile.worker_signal,
        .verify_after_backup = config.verify_after_backup,
        .keep_backups = config.keep_backups,
        .outcome = profile.outcome,
    };

    profile.is_running.update([&](bool& running) {
        running = true;
        job.generation = profile.worker_signal.next_generation();
    });
    // An earlier worker still sleeping after its stop hears of the new start and ends.
    profile.worker_signal.wake_all();
    profile.progress.set(0.0f);
    add_log(profile.logs, kBackupStartedText);

    try {
        services.launch([job, services] { run_worker(job, services); });
    } catch (const std::exception& e) {
        // Without a thread the profile cannot run: say why and show it as stopped.
        add_log(profile.logs, std::string("Fehler: ") + e.what());
        profile.is_running.update([&](bool& running) {
            if (profile.worker_signal.generation() == job.generation) running = false;
        });
    }
}

void stop_backup(ProfileState& profile) {
    profile.is_running.update([&](bool& running) {
        running = false;
        add_log(profile.logs, kBackupStoppedText);
    });
    // A worker waiting between runs ends now rather than after its interval; it checks the
    // flag before any further run, so the outcome is the same, only sooner.
    profile.worker_signal.wake_all();
}
