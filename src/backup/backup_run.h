// One backup of one profile, from the source folder to an archive and its sidecar. Every
// outcome is a line in the profile's log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "backup/backup_mode.h"
#include "common/log_lines.h"
#include "common/shared_cell.h"

using LastBackupCell = SharedCell<std::optional<std::string>>;
using ProgressCell = SharedCell<float>;

// What the command-line program needs to choose its exit status; the window's worker
// ignores it.
struct BackupReport {
    bool succeeded = false;       // the success line was appended
    std::uint64_t skipped = 0;    // entries skipped with a warning line
    std::filesystem::path archive;  // the finished archive, once it has its final name
};

BackupReport run_backup(const std::string& source_path, const std::string& destination_path,
                        const std::string& destination_path_alt, const std::string& exceptions,
                        bool use_gitignore, BackupMode backup_mode, const LogCell& logs,
                        const LastBackupCell& last_backup, const ProgressCell& progress);
