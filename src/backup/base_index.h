// The files of an incremental run's base grouped by folder, for the walk's change test: a
// folder is looked up once when the walk reaches it, each of its files by its name alone,
// so no full path is hashed or compared per file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backup/metadata.h"

class BaseIndex {
public:
    struct Folder {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };

    BaseIndex() = default;
    // Takes the base's entries over; keys are equal as FileMap compares them.
    explicit BaseIndex(FileMap files);

    // A folder by its path below the source ("" for the source itself, "/" or "\" between
    // names); null when the base lists nothing in it.
    const Folder* folder(std::string_view relative) const;
    // A file of that folder by its name; null when the base does not list it.
    const FileMetadata* find(const Folder* folder, std::string_view name) const;
    // Any key.
    const FileMetadata* find(std::string_view key) const;

private:
    struct Item {
        std::string name;
        FileMetadata metadata;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    // Each folder's items lie together, sorted by name.
    std::vector<Item> items_;
    std::unordered_map<std::string, Folder, Hash, std::equal_to<>> folders_;
};
