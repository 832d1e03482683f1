// The backup archives of a folder in the order a restore extracts them, and the line the
// restore dialog shows for each.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup/backup_mode.h"

inline constexpr const char* kBackupFolderMissingText = "Backup-Verzeichnis existiert nicht";
inline constexpr const char* kArchiveListErrorText = "Fehler beim Lesen des Ordners";
inline constexpr const char* kNoArchivesText = "Keine Backup-Archive gefunden (.7z)";

// Files named "*.7z" whose stem is text of at least three "_"-separated parts, ordered by
// the stem's third- and second-to-last parts (compared as bytes). Archives with equal keys
// keep the order of their names compared without regard to letter case, the order in
// which Windows lists a folder, so that same-day archives come oldest first everywhere.
// Errors: "Backup-Verzeichnis existiert nicht", or the system's text when the folder
// cannot be listed.
std::expected<std::vector<std::filesystem::path>, std::string> list_archives(const std::filesystem::path& folder);

// What the dialog takes from a sidecar record.
struct SidecarSummary {
    std::string timestamp;
    BackupMode backup_type = BackupMode::Full;
};

// Reads the sidecar at a path; nothing when it is missing, unreadable or malformed.
using SidecarReader = std::function<std::optional<SidecarSummary>(const std::filesystem::path&)>;

// The production reader: the backup's own sidecar parser.
SidecarReader default_sidecar_reader();

struct ArchiveListLine {
    std::string kind;  // "VOLL" or "INKR"
    std::string time;
    std::string file_name;
};

// "• [{kind}] {time} - {file name}"
std::string archive_line_text(const ArchiveListLine& line);

// Kind and time from "{file name}.json" beside the archive when the reader accepts it,
// otherwise from the file name itself.
ArchiveListLine archive_list_line(const std::filesystem::path& archive, const SidecarReader& read_sidecar);

// The dialog's archive list: a heading ("{n} Archive gefunden:", or the single line for an
// error or an empty folder) and one line per archive.
struct ArchiveListArea {
    std::string heading;
    std::vector<std::string> lines;
};

ArchiveListArea archive_list_area(const std::filesystem::path& folder, const SidecarReader& read_sidecar);

inline ArchiveListArea archive_list_area(const std::filesystem::path& folder) {
    return archive_list_area(folder, default_sidecar_reader());
}

// A reader that takes only "timestamp" and "backup_type" and stops reading there; it does
// not check the rest of the sidecar. For lists that are refreshed while the user looks.
std::optional<SidecarSummary> read_sidecar_summary(const std::filesystem::path& path);
SidecarReader light_sidecar_reader();
