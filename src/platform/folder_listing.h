// One folder's entries in name order, each with what a walk needs to know of it, asked
// relative to the open folder: a walk over many small files spends its time here, so each
// entry costs one call at most (none where the listing itself carries sizes and times).
// Name order keeps a folder's related files together (which packs them smaller) and makes
// the walk the same on every copy of a tree: byte order on Linux, where the system lists a
// folder in the order of a hash; on Windows the order of NTFS, letter case aside, on every
// file system.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "platform/file_info.h"

using NativeName = std::basic_string_view<std::filesystem::path::value_type>;

enum class ListedKind {
    folder,  // a real folder, never a link to one
    link,    // a symbolic link, or on Windows any name surrogate (junctions too)
    other,   // files, and whatever else is neither
};

struct ListedEntry {
    NativeName name;  // valid until the next call to next()
    // An error when the entry's kind could not be read.
    std::expected<ListedKind, std::error_code> kind = ListedKind::other;
    // For `other`: the entry itself (links not followed); an error when it could not be
    // read, say because it was removed after the listing named it.
    std::expected<FileInfo, std::error_code> info = FileInfo{};
};

class FolderListing {
public:
    // The folder at path, a link followed.
    static std::expected<FolderListing, std::error_code> open(const std::filesystem::path& folder);

    FolderListing(FolderListing&&) noexcept;
    FolderListing& operator=(FolderListing&&) noexcept;
    ~FolderListing();

    // The folder `name` below this one, never through a link.
    std::expected<FolderListing, std::error_code> open_folder(NativeName name) const;

    // Moves to the next entry ("." and ".." left out): false at the end, an error when the
    // listing broke off (what follows in the folder is unknown).
    std::expected<bool, std::error_code> next();
    const ListedEntry& entry() const;

    // What the entry `name` of this folder leads to, links followed.
    std::expected<FileInfo, std::error_code> stat_target(NativeName name) const;

    struct State;

private:
    explicit FolderListing(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
