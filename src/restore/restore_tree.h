// The files and folders a restore point would write, read from the archives' headers
// alone (no data is decoded).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_error.h"
#include "platform/file_info.h"

struct TreeEntry {
    std::string path;  // below the source, "/" between names
    std::uint64_t size = 0;
    bool is_dir = false;
    std::optional<FileTime> modified;
};

// Every entry of the chain, the newest archive's version of each path, sorted by path so
// that a folder's contents follow it. Entries a restore refuses (links, names leading out
// of the target) are left out. Fails with the reader's error for an unreadable archive.
std::expected<std::vector<TreeEntry>, sevenz::ArchiveError> restore_tree(const std::vector<std::filesystem::path>& chain);

// "2024-01-15 10:30:00" in local time, or empty.
std::string tree_time_text(const std::optional<FileTime>& time);
