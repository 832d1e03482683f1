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
#include "platform/folder_listing.h"

enum class WalkStep { go_on, stop };

// A path the walk offers: its text as one buffer that the walk extends by a name and cuts
// back, so that an entry costs no path object of its own; converts to a path where one is
// needed. Valid during the call it is handed to.
class WalkPath {
public:
    using Text = std::filesystem::path::string_type;

    WalkPath(const Text& text, std::size_t name_at, std::size_t root_size, std::size_t folder_serial)
        : text_(text), name_at_(name_at), root_size_(root_size), folder_serial_(folder_serial) {}

    const Text& native() const { return text_; }
    operator std::filesystem::path() const { return std::filesystem::path(text_); }

    // The source itself (the folder or file the walk started from).
    bool is_root() const { return name_at_ == 0; }
    // The last name; the whole text for the source itself.
    NativeName name() const { return NativeName(text_).substr(name_at_); }
    // The folder that holds the entry, as the text below the source ("" for the source's
    // own entries), native separators between names.
    NativeName folder_below_root() const {
        if (name_at_ <= root_size_) return {};
        return NativeName(text_).substr(root_size_, name_at_ - 1 - root_size_);
    }
    // Tells folders apart without comparing their text: the same number for every entry of
    // one listing, a new one for every folder entered.
    std::size_t folder_serial() const { return folder_serial_; }

private:
    const Text& text_;
    std::size_t name_at_;
    std::size_t root_size_;
    std::size_t folder_serial_;
};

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
    std::function<bool(const WalkPath&, const WalkEntry&)> accept_path;
    // Every accepted path that is not a folder, in walk order.
    std::function<void(const WalkPath& file)> on_file;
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

// Depth first from rules.source_root (followed if it is a link), each folder in name order
// (see FolderListing); symbolic links below the root are never offered or entered.
// Entries are read relative to their open folder, each by one call at most.
WalkResult walk_source(const SelectionRules& rules, const WalkCallbacks& callbacks);

// The size estimate alone.
std::uint64_t count_source_size(const SelectionRules& rules);
