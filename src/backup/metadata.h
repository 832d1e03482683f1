// The sidecar beside each archive: when and how the run went and which files it packed,
// with their sizes and modification times; and the change test of incremental runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>

#include "backup/backup_mode.h"
#include "common/log_lines.h"
#include "platform/file_info.h"

struct FileMetadata {
    std::uint64_t size = 0;
    FileTime modified{};
    friend bool operator==(const FileMetadata&, const FileMetadata&) = default;
};

// Steps through the components of a key: "/" and "\\" both separate, empty and "."
// components are left out.
class KeyComponents {
public:
    explicit KeyComponents(std::string_view key) : key_(key) {}
    bool next(std::string_view& part) {
        while (pos_ <= key_.size()) {
            std::size_t end = key_.find_first_of("/\\", pos_);
            if (end == std::string_view::npos) end = key_.size();
            part = key_.substr(pos_, end - pos_);
            pos_ = end + 1;
            if (!part.empty() && part != ".") return true;
        }
        return false;
    }

private:
    std::string_view key_;
    std::size_t pos_ = 0;
};

// Keys are equal as relative paths: component by component, case-sensitive, with "/" and
// "\" both separating and empty or "." components ignored.
struct PathKeyHash {
    std::size_t operator()(std::string_view key) const;
};
struct PathKeyEqual {
    bool operator()(std::string_view a, std::string_view b) const;
};
using FileMap = std::unordered_map<std::string, FileMetadata, PathKeyHash, PathKeyEqual>;

struct BackupMetadata {
    std::string timestamp;
    BackupMode backup_type = BackupMode::Full;
    FileMap files;
    std::optional<std::string> base_backup;
};

// A record for a run starting now: the local time stamp and the mode, no files yet.
BackupMetadata new_metadata(BackupMode backup_type);

// The strict reader, shared with the restore side. The error text is for diagnosis only.
std::expected<BackupMetadata, std::string> read_metadata(const std::filesystem::path& file);
std::expected<BackupMetadata, std::string> parse_metadata(std::string_view text);

// The newest "*.json" entry of the folder, if it reads as a sidecar. Appends the no-base
// line when the folder cannot be listed or holds no candidate.
std::optional<BackupMetadata> find_base_metadata(const std::filesystem::path& folder, const LogCell& logs);

// The newest "*.json" entry of the folder by modification time; the no-base line as above
// when there is none.
std::optional<std::filesystem::path> newest_json_entry(const std::filesystem::path& folder, const LogCell& logs);

inline constexpr std::string_view kNoBaseLine = "Kein vorheriges Backup gefunden, führe Voll-Backup durch";

// Size and modification time of a file, following links.
std::expected<FileMetadata, std::error_code> read_file_metadata(const std::filesystem::path& file);

// true: the file is new (no entry) or differs in size or modification time, either way.
std::expected<bool, std::error_code> file_changed(const std::filesystem::path& file, const FileMetadata* entry);
// The same test on what the file system already said about the file, so that a walk that
// has read it once need not ask again.
bool file_changed(const FileInfo& now, const FileMetadata* entry);

// Whether a modification time can be written: seconds since 1970 as an unsigned 64-bit count.
bool sidecar_holds(FileTime time);

// The exact pretty-printed sidecar text; fails on keys that are not UTF-8 and on times
// before 1970.
std::expected<std::string, std::string> serialize_metadata(const BackupMetadata& metadata);

// Writes the sidecar whole or not at all.
std::expected<void, std::string> save_metadata(const BackupMetadata& metadata, const std::filesystem::path& sidecar_path);

// The key of a file: its path below source_root in native form, the bytes of the name kept
// as they are (so that a name that is not UTF-8 shows when the sidecar is written).
std::string relative_key(const std::filesystem::path& source_root, const std::filesystem::path& file);
