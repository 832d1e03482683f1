/*
 * Turns the patterns and picked paths of a partial restore into one selection and tests archive
 * entries against it. A pattern without a slash feeds the name list, one with a slash the ignore
 * rules, and a picked path the exact set. Testing an entry walks its path from the top, so a hit
 * on a parent folder already takes it.
 */
#include "restore/restore_selection.h"

#include "archive/reader.h"
#include "backup/selection.h"
#include "platform/path_text.h"

std::expected<RestoreSelection, std::string> RestoreSelection::from_patterns(const std::vector<std::string>& patterns) {
    RestoreSelection selection;
    std::string path_lines;
    for (const std::string& pattern : patterns) {
        if (pattern.find('/') == std::string::npos) {
            for (std::string& name : parse_exceptions(pattern)) selection.names_.push_back(std::move(name));
            continue;
        }
        // Parsed alone first so that the error can hand back the one pattern that failed; the
        // joined lines are parsed again below into a single rule set.
        if (!IgnoreRules::parse(pattern)) return std::unexpected(pattern);
        path_lines += pattern + "\n";
    }
    if (!path_lines.empty()) selection.paths_ = IgnoreRules::parse(path_lines);
    return selection;
}

// "docs/" is stored as "docs", because the prefixes built in selects() never end in a separator
// slash.
void RestoreSelection::add_path(std::string_view path) {
    while (path.ends_with('/')) path.remove_suffix(1);
    exact_.emplace(path);
}

bool RestoreSelection::selects(std::span<const std::string> parts, bool is_dir) const {
    if (everything()) return true;
    SelectionRules name_rules;
    name_rules.exceptions = names_;
    std::string prefix;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) prefix += '/';
        prefix += parts[i];
        // A part before the last must be a folder; for a/b.txt, "a" is tested as a folder and
        // "a/b.txt" by is_dir.
        const bool folder = i + 1 < parts.size() || is_dir;
        if (!exact_.empty() && exact_.contains(prefix)) return true;
        if (!names_.empty() && is_excluded(name_rules, path_from_text(parts[i]), folder)) return true;
        if (paths_ && paths_->match(prefix, folder) == IgnoreRules::Verdict::ignore) return true;
    }
    return false;
}

std::expected<bool, sevenz::ArchiveError> holds_selected(const std::filesystem::path& archive, const RestoreSelection& selection) {
    // Answered without opening the archive, so an unreadable one gives true here and no error.
    if (selection.everything()) return true;
    auto entries = sevenz::list_entries(archive);
    if (!entries) return std::unexpected(entries.error());
    for (const auto& e : *entries) {
        const auto parts = sevenz::entry_path_parts(e.name);
        if (parts && selection.selects(*parts, e.is_dir)) return true;
    }
    return false;
}
