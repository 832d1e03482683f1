// The two walks over a source folder: the size count before a run packs anything, and the
// collect phase that asks the run's selector about every path and lists the files to pack.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <system_error>

#include "backup/selection.h"

// Every folder at every depth, excluded ones too (links are not followed); adds the size of
// each regular file (following links) that is not excluded by itself. Errors are skipped.
std::uint64_t count_source_size(const SelectionRules& rules);

enum class WalkStep { go_on, stop };

struct WalkCallbacks {
    // Asked first about every path; false skips it and, for a folder, everything below it.
    std::function<bool(const std::filesystem::path&, bool is_folder)> accept_path;
    // Every accepted path that is not a folder, in walk order.
    std::function<void(const std::filesystem::path& file)> on_file;
    // A folder that cannot be listed or an entry whose kind cannot be read: go_on skips it,
    // stop ends the walk with that error. Without a handler the walk stops.
    std::function<WalkStep(const std::filesystem::path&, const std::error_code&)> on_error;
};

// Depth first from the root (followed if it is a link), each folder in the order the
// operating system lists it; symbolic links below the root are skipped entirely.
std::expected<void, std::error_code> walk_source(const std::filesystem::path& root, const WalkCallbacks& callbacks);
