// Extraction of one archive into the restore target, with its two log lines.
#pragma once

#include <expected>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "archive/archive_error.h"
#include "archive/written_paths.h"
#include "common/log_lines.h"

// What a restore asks of each archive beyond "everything, overwriting": the defaults
// are the full restore.
struct ExtractChoice {
    // By path below the target; everything when empty.
    std::function<bool(std::span<const std::string> parts, bool is_dir)> select{};
    // Existing files stay; the restored ones go beside them as "name (restored).ext".
    bool keep_existing = false;
    // Bytes of selected data written from this archive so far, and in all.
    std::function<void(std::uint64_t done, std::uint64_t total)> on_progress{};
};

// Extracts the chosen entries of the archive into the target folder; the error is the
// reader's own. written: what the restore has put into the target so far, extended
// by this archive (a later archive may replace a file by a folder or the reverse only there).
using Extractor = std::function<std::expected<void, sevenz::ArchiveError>(const std::filesystem::path& archive,
                                                                          const std::filesystem::path& target,
                                                                          sevenz::WrittenPaths& written,
                                                                          const ExtractChoice& choice)>;

// The production extractor: the 7z reader.
Extractor default_extractor();

// Logs "Entpacke: {archive}", creates the target folder with its parents, extracts and
// logs "Erfolgreich entpackt". Errors: the system's text when the folder cannot be
// created, "Fehler beim Entpacken: {reader error}" when the extraction fails.
std::expected<void, std::string> extract_archive(const std::filesystem::path& archive,
                                                 const std::filesystem::path& target, const LogCell& log,
                                                 const Extractor& extractor, sevenz::WrittenPaths& written,
                                                 const ExtractChoice& choice = {});
