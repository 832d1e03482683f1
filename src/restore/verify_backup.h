// Verification of a backup folder: every archive a restore would extract is read back
// without writing anything, and compared with its sidecar where it has one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "common/log_lines.h"
#include "common/shared_cell.h"

// The number of files in the archive when it decodes with every CRC right and agrees with
// each sidecar beside it (same paths, same sizes); otherwise why not.
std::expected<std::uint64_t, std::string> verify_archive(const std::filesystem::path& archive);

// One log line per archive and a summary line; the progress rises archive by archive.
// True when every archive holds (also for a folder without archives), false when one does
// not or the folder cannot be listed.
bool verify_backup_folder(const std::filesystem::path& folder, const LogCell& log, const SharedCell<float>& progress);

// "Archiv in Ordnung: {archive} ({files} Dateien)"
std::string archive_sound_line(const std::filesystem::path& archive, std::uint64_t files);
