// Start and stop of a profile's backups, and the worker thread that runs them once or
// again after every interval.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "app/detached_thread.h"
#include "app/profile_state.h"
#include "backup/backup_inputs.h"

// Everything a worker gets, taken when the profile is started: copies of the settings, so
// later edits in the form do not reach it, and shares of the profile's cells.
struct WorkerJob {
    BackupInputs inputs;
    SharedCell<bool> is_running;
    LogCell logs;
    LastBackupCell last_backup;
    ProgressCell progress;
    std::uint64_t interval_minutes = 0;
    // The start this worker belongs to, and the profile's signal to compare it with.
    std::uint64_t generation = 0;
    WorkerSignal worker_signal;
    // What follows a successful run.
    bool verify_after_backup = false;
    std::uint64_t keep_backups = 0;
    // Where the run reports how it ended (failures are notified from there).
    OutcomeCell outcome{};
};

// One backup run with the job's settings; it reports only through the job's cells.
using BackupRunner = std::function<void(const WorkerJob&)>;

struct WorkerServices {
    BackupRunner run_backup;
    // Length of one interval minute; tests shorten it.
    std::chrono::nanoseconds minute = std::chrono::minutes(1);
    ThreadLauncher launch = launch_detached;
};

inline constexpr const char* kBackupStoppedText = "Backup gestoppt";
inline constexpr const char* kBackupAlreadyRunningText = "Backup läuft bereits!";
inline constexpr const char* kBackupPathsMissingText = "Fehler: Bitte Quell- und Zielpfad konfigurieren!";
inline constexpr const char* kBackupStartedText = "Backup gestartet";

// "Warte {n} Minuten..."
std::string wait_line_text(std::uint64_t minutes);

// Action of the start button. Refuses a running profile and one without source or
// destination with a log line; otherwise marks it running and starts a worker.
void start_backup(ProfileState& profile, const WorkerServices& services);

// Action of the stop button: clears is_running and logs the stop. A run in progress goes on
// to its end; a worker waiting between runs ends without another run.
void stop_backup(ProfileState& profile);

// The worker thread's body. Never throws: a failure becomes a log line and the profile
// shows as stopped.
void run_worker(const WorkerJob& job, const WorkerServices& services) noexcept;

// The production wiring: the real backup run, minutes of sixty seconds, detached threads.
BackupRunner default_backup_runner();

inline void start_backup(ProfileState& profile) {
    start_backup(profile, WorkerServices{.run_backup = default_backup_runner()});
}
