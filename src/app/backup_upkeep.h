// A profile's backup run with the steps that follow a successful one: reading the new
// archive back, and deleting the chains beyond the newest ones the profile keeps.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "app/config.h"
#include "backup/backup_inputs.h"
#include "backup/backup_run.h"
#include "restore/verify_backup.h"

// Reads a finished archive back: its file count, or why it does not hold.
using ArchiveVerifier = std::function<std::expected<std::uint64_t, std::string>(const std::filesystem::path&)>;

struct BackupUpkeep {
    bool verify_after_backup = false;
    std::uint64_t keep_backups = 0;  // 0 keeps everything
    ArchiveVerifier verify = verify_archive;
};

// A run's report, and whether it failed only in the check of its finished archive.
struct UpkeepReport : BackupReport {
    bool verification_failed = false;
};

inline constexpr const char* kVerifyingText = "Überprüfe Archiv...";
inline constexpr const char* kVerifyFailedText = "Fehler: Überprüfung fehlgeschlagen: ";

// Runs the backup; after a success, verifies and then prunes as asked. A failed
// verification makes the run a failure: its error line is logged, `last_backup` keeps its
// old value and nothing is pruned. Pruning only follows a run that succeeded and verified,
// and never touches the chain just written.
UpkeepReport run_backup_with_upkeep(const BackupInputs& inputs, const BackupUpkeep& upkeep, const LogCell& logs,
                                    const LastBackupCell& last_backup, const ProgressCell& progress);

// The run's inputs from a profile's settings.
BackupInputs backup_inputs(const BackupConfig& config);
