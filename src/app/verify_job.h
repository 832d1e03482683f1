// Verification of the restore dialog's backup folder, on a worker thread that reports
// through the dialog's log and progress.
#pragma once

#include "app/restore_job.h"

inline constexpr const char* kVerifyStartedText = "Überprüfung gestartet";

// Clears the dialog's log and logs the start, marks the verification running, resets the
// progress and starts the worker with a copy of the backup folder text. If no thread can
// be started, the reason is logged and the verification shows as ended.
void start_verify(RestoreState& state, const ThreadLauncher& launch = launch_detached);

// The worker's body: verifies the folder and clears `running` as its very last step. Never
// throws. Returns whether every archive held.
bool run_verify(const std::string& backup_folder, const LogCell& log, const ProgressCell& progress,
                const SharedCell<bool>& running) noexcept;
