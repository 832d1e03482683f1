// Which files a partial restore writes: patterns in the syntax of the exceptions field
// ("name" or "*suffix", tested against each name on the path), patterns with a "/" that
// name a path below the source in ignore-file syntax, and exact paths picked in a tree.
// A folder that is selected brings everything below it.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "archive/archive_error.h"
#include "backup/gitignore.h"

class RestoreSelection {
public:
    // Nothing in it: everything is selected.
    RestoreSelection() = default;

    // Fails (with the pattern) when a path pattern is not valid.
    static std::expected<RestoreSelection, std::string> from_patterns(const std::vector<std::string>& patterns);

    // A file or folder by its path below the source ("/" between names).
    void add_path(std::string_view path);

    bool everything() const { return names_.empty() && !paths_ && exact_.empty(); }

    // parts: the entry's path below the source, one name each.
    bool selects(std::span<const std::string> parts, bool is_dir) const;

private:
    std::vector<std::string> names_;      // exceptions syntax
    std::optional<IgnoreRules> paths_;  // patterns with a "/"
    std::unordered_set<std::string> exact_;
};

#include <filesystem>

// Whether the archive holds an entry the selection takes, from its header alone.
std::expected<bool, sevenz::ArchiveError> holds_selected(const std::filesystem::path& archive, const RestoreSelection& selection);
