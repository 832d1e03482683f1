// Keeping only the newest backups of a source name: whole chains (a full backup with the
// incremental backups after it) are kept or deleted together, never a backup a kept chain
// still needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/backup_files.h"
#include "common/log_lines.h"

// The runs, oldest first, that fall outside the newest `keep` chains; none when keep is 0
// or there are no more chains than that. Incremental runs before the first full one count
// as one chain. `spared_stamp` (the run just written) keeps its whole chain.
std::vector<StoredBackup> backups_to_prune(const std::vector<StoredBackup>& backups, std::uint64_t keep,
                                           const std::string& spared_stamp = {});

struct PruneReport {
    std::size_t removed = 0;  // files deleted (or, on a dry run, that would be)
    std::size_t failed = 0;   // files that could not be deleted, or a folder that could not be listed
};

// Deletes the archives and sidecars of the older chains of one source name, each with a
// log line; a dry run only says what it would delete.
PruneReport prune_backups(const std::filesystem::path& folder, const std::string& source_name, std::uint64_t keep,
                          const std::string& spared_stamp, bool dry_run, const LogCell& logs);

// The same for every source name that has backups in the folder.
PruneReport prune_folder(const std::filesystem::path& folder, std::uint64_t keep, bool dry_run, const LogCell& logs);
