// The restore: every archive of a backup folder, in list order, into one target folder, on
// a worker thread that reports through the dialog's shared cells.
#pragma once

#include <string>

#include "app/detached_thread.h"
#include "app/restore_browse.h"
#include "backup/backup_run.h"
#include "common/log_lines.h"
#include "common/shared_cell.h"
#include "restore/extract_archive.h"
#include "restore/restore_selection.h"

// What the user chose beyond the folders; the defaults restore every archive, every file,
// overwriting.
struct RestoreChoice {
    std::string until;  // a restore point: an archive's file name or a time; empty for all
    RestoreSelection selection{};
    bool keep_existing = false;
};

// The restore dialog's part of the application state.
struct RestoreState {
    bool show_restore = false;
    std::string restore_source;
    std::string restore_target;
    LogCell restore_log{};
    ProgressCell restore_progress{0.0f};
    SharedCell<bool> restore_running{false};
    // A verification of restore_source, which shares the log and the progress.
    SharedCell<bool> verify_running{false};
    // The restore point, the checked files and the overwrite choice of the dialog.
    RestoreChoice restore_choice;
    // The dialog's archive list and file tree, read off the GUI thread, and the user's
    // picks on them.
    BackgroundRead<ArchiveListing> archive_listing;
    BackgroundRead<BrowseTree> browse_tree;
    BrowseChecks browse_checks;
    std::string browse_checks_key;  // the tree the checks belong to
    std::string browse_filter;
    std::string picked_archive;  // file name of the chosen restore point; empty for none
    ThreadLauncher read_launch = launch_detached;
};

// Clears the log and logs the start, marks the restore running, resets the progress and
// starts the worker with copies of the two folder texts. If no thread can be started, the
// reason is logged and the restore shows as ended.
void start_restore(RestoreState& state, const Extractor& extractor, const ThreadLauncher& launch = launch_detached);

inline void start_restore(RestoreState& state) { start_restore(state, default_extractor()); }

// The worker's body: lists the folder, extracts each archive of the chosen point (all
// without one), moves the progress by the bytes written and to the archive's share after
// each one, and clears `running` as its very last step. Never throws. Returns whether every
// archive was extracted (the command-line program's exit status; the dialog ignores it).
bool run_restore(const std::string& backup_folder, const std::string& target_folder, const LogCell& log,
                 const ProgressCell& progress, const SharedCell<bool>& running, const Extractor& extractor,
                 const RestoreChoice& choice = {}) noexcept;
