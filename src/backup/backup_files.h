// The files a run leaves in its destination folder, recognised by the names the run gives
// them: "{source name}_{stamp}.7z" and its sidecar "{source name}_{stamp}.{FULL|INCR}.json".
// Only names of exactly that shape count, so that nothing else in a shared folder (another
// source name, a ".part" file of a run in progress, files of other programs) is ever taken
// for a backup of this source.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "backup/backup_mode.h"

struct BackupFileName {
    std::string source_name;
    std::string stamp;                     // "%Y-%m-%d_%H-%M-%S", which sorts as time does
    std::optional<BackupMode> sidecar_of;  // set for a sidecar, from its kind token
};

std::optional<BackupFileName> parse_backup_file_name(std::string_view file_name);

// One run's files in a folder: the archive and the sidecars that share its stamp, each
// present only when it is a regular file.
struct StoredBackup {
    std::string stamp;
    std::optional<std::filesystem::path> archive;
    std::vector<std::filesystem::path> sidecars;
    bool full = false;  // a sidecar says FULL and the archive is there
};

// The runs of one source name in the folder, oldest first.
std::expected<std::vector<StoredBackup>, std::error_code> list_stored_backups(const std::filesystem::path& folder,
                                                                              const std::string& source_name);

// The source names that have runs in the folder, sorted.
std::expected<std::vector<std::string>, std::error_code> stored_source_names(const std::filesystem::path& folder);
