// Which paths of a source folder a run leaves out: the profile's exception names and, when
// asked for, the ignore rules of the .gitignore at the top of the source.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/gitignore.h"

// Splits at ",", trims Unicode white space from each piece and drops empty pieces.
std::vector<std::string> parse_exceptions(std::string_view text);

// Reads only <source_root>/.gitignore. A missing or unreadable file gives an empty rule set;
// a file with one invalid pattern gives none at all.
std::optional<IgnoreRules> load_ignore_rules(const std::filesystem::path& source_root);

struct SelectionRules {
    std::filesystem::path source_root;
    std::vector<std::string> exceptions;
    std::optional<IgnoreRules> ignore_rules;
};

SelectionRules make_selection_rules(const std::string& source_path, const std::string& exceptions,
                                    bool use_gitignore);

// Tests the path by itself, never its parent folders: a walk must prune excluded folders
// on its own. This form asks the file system whether the path is a folder (following links).
bool is_excluded(const SelectionRules& rules, const std::filesystem::path& path);
bool is_excluded(const SelectionRules& rules, const std::filesystem::path& path, bool is_folder);

// The path below source_root in generic form ("/" between components): the empty path for
// the root itself, nothing when the path does not lie under the root.
std::optional<std::filesystem::path> path_below(const std::filesystem::path& source_root,
                                                const std::filesystem::path& path);
