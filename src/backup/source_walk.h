// The walk over a source folder: one pass that both sums the size estimate of the run and,
// depth first, asks the run's selector about every path and lists the files to pack. Each
// entry is read from the file system once; the selector gets what was read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>

#include "backup/selection.h"
#include "platform/file_info.h"

enum class WalkStep { go_on, stop };

// What the walk knows of a path when it asks about it.
struct WalkEntry {
    bool is_folder = false;
    // A path that is not a folder: its own size, times and kind (a link below the root is
    // never offered); null when they could not be read.
    const FileInfo* info = nullptr;
};

struct WalkCallbacks {
    // Asked about every path the rules do not exclude; false skips it and, for a folder,
    // everything below it (the size count still goes through such a folder).
    std::function<bool(const std::filesystem::path&, const WalkEntry&)> accept_path;
    // Every accepted path that is not a folder, in walk order.
    std::function<void(const std::filesystem::path& file)> on_file;
    // A folder that cannot be listed or an entry whose kind cannot be read: go_on skips it,
    // stop ends the walk with that error. Without a handler the walk stops. Never asked
    // about what lies below a skipped folder.
    std::function<WalkStep(const std::filesystem::path&, const std::error_code&)> on_error;
};

struct WalkResult {
    // Every regular file (links followed) that the rules do not exclude by itself, in every
    // folder, excluded or refused ones too; an entry whose size cannot be read adds nothing.
    std::uint64_t size_estimate = 0;
    std::optional<std::error_code> error;  // set when on_error stopped the walk
};

// Depth first from rules.source_root (followed if it is a link), each folder in the order the
// operating system lists it; symbolic links below the root are never offered or entered.
WalkResult walk_source(const SelectionRules& rules, const WalkCallbacks& callbacks);

// The size estimate alone.
std::uint64_t count_source_size(const SelectionRules& rules);
