// Reads 7z archives: lists entries, and extracts them safely into a folder.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_error.h"
#include "archive/written_paths.h"
#include "platform/file_info.h"

namespace sevenz {

struct ExtractOptions {
    unsigned threads = 0;  // 0: all hardware threads
    // What earlier extractions into the same target wrote, extended by this one; without
    // it only this extraction's own files and folders may be replaced by the other kind.
    WrittenPaths* written = nullptr;
    // Which entries to write, by their path below the target; all when empty. A block that
    // holds no selected file is not decoded at all, and decoding of a block stops after
    // its last selected file.
    std::function<bool(std::span<const std::string> parts, bool is_dir)> select{};
    // A file or folder already in the target that this restore did not write stays as it
    // is; the entry is written beside it as "name (restored).ext".
    bool keep_existing = false;
    // Bytes of selected file data written so far, and in all, after each step.
    std::function<void(std::uint64_t done, std::uint64_t total)> on_progress{};
    // Grows by the bytes taken out of blocks (written or passed over), for measurements.
    std::uint64_t* decoded_bytes = nullptr;
};

// Every entry, in stored order, into target (which must exist); error_text() gives the words of
// an error. Names that would leave the target, entries stored as links, and writing
// through a link inside the target are refused. Each file is written under a temporary
// name beside its place and renamed there once its CRC checked out, so a failed entry
// leaves what was there before as it was.
std::expected<void, ArchiveError> extract_all(const std::filesystem::path& archive,
                                              const std::filesystem::path& target,
                                              const ExtractOptions& options = {});

struct EntryInfo {
    std::string name;  // UTF-8 as stored
    std::uint64_t size = 0;
    bool is_dir = false;
    std::optional<FileTime> modified;
    std::optional<FileTime> created;
    std::optional<FileTime> accessed;
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> attributes;
    bool is_link = false;
};

std::expected<std::vector<EntryInfo>, ArchiveError> list_entries(const std::filesystem::path& archive);

// The path components of an entry name below the target ('/' and '\' both separate), or
// why the name is refused (absolute, drive or root part, climbing out with "..", empty).
std::expected<std::vector<std::string>, ArchiveError> entry_path_parts(std::string_view name);

}  // namespace sevenz
