/*
 * Decides path by path what a run leaves out. make_selection_rules turns the profile's text into
 * one SelectionRules value, reading .gitignore only when asked, and is_excluded then tests paths
 * against that value without changing it. The ignore rules see the path relative to the source
 * root and go first; the exception patterns see only its last component. Either can exclude a
 * path, and neither can bring back what the other excluded.
 */
#include "backup/selection.h"

#include <cstdint>
#include <vector>

#include "common/utf8.h"
#include "platform/file_info.h"
#include "platform/input_file.h"
#include "platform/path_text.h"

namespace fs = std::filesystem;

namespace {

// U+200B and U+FEFF lie outside these ranges, so a byte order mark stays part of the first
// pattern.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Trims white space at both ends; an invalid sequence is not white space and stops it.
std::string_view trim_white_space(std::string_view s) {
    while (!s.empty()) {
        const Utf8Char c = decode_utf8(s, 0);
        if (!c.valid || !is_white_space(c.code_point)) break;
        s.remove_prefix(c.length);
    }
    while (!s.empty()) {
        // Steps back over at most three continuation bytes to a lead byte: for U+3000 (E3 80 80)
        // start moves from size - 1 to size - 3.
        std::size_t start = s.size() - 1;
        while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        const Utf8Char c = decode_utf8(s, start);
        // The character must end exactly where s ends; a space followed by a stray 0x80 stops the
        // trim here.
        if (!c.valid || start + c.length != s.size() || !is_white_space(c.code_point)) break;
        s.remove_suffix(c.length);
    }
    return s;
}

bool is_separator(fs::path::value_type c) { return c == '/' || c == fs::path::preferred_separator; }

// The last normal component as text; empty for a root, "..", or an empty path.
std::string last_name(const fs::path& path) {
    fs::path last;
    // A trailing separator yields an empty last part, so "/data/logs/" still gives "logs".
    for (const fs::path& part : path.relative_path())
        if (!part.empty() && part != ".") last = part;
    if (last.empty() || last == "..") return {};
    return path_text(last);
}

std::string slash_text(const fs::path& relative) {
    std::string text = path_text(relative);
    if constexpr (fs::path::preferred_separator != '/')
        for (char& c : text)
            if (c == static_cast<char>(fs::path::preferred_separator)) c = '/';
    return text;
}

}  // namespace

std::vector<std::string> parse_exceptions(std::string_view text) {
    std::vector<std::string> patterns;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t comma = text.find(',', pos);
        // Without a further comma, npos as the count takes the rest of the text; "a, ,b" gives "a"
        // and "b".
        const std::string_view piece = trim_white_space(text.substr(pos, comma == std::string_view::npos ? comma : comma - pos));
        if (!piece.empty()) patterns.emplace_back(piece);
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return patterns;
}

std::optional<IgnoreRules> load_ignore_rules(const fs::path& source_root) {
    // Only a regular file is read (a FIFO would block, a device never end), and only up to
    // the size git itself reads: a larger file is ignored as git ignores it.
    constexpr std::uint64_t kLimit = 100u << 20;
    auto file = InputFile::open(source_root / ".gitignore");
    if (!file) return IgnoreRules{};
    const auto size = file->size();
    if (!size || *size > kLimit) return IgnoreRules{};
    std::string bytes;
    std::vector<std::uint8_t> buffer(64 * 1024);
    // The file can grow after size() was asked, so the bytes read are checked against the limit
    // too.
    while (bytes.size() <= kLimit) {
        const auto n = file->read(buffer);
        if (!n) return IgnoreRules{};
        if (*n == 0) break;
        bytes.append(reinterpret_cast<const char*>(buffer.data()), *n);
    }
    if (bytes.size() > kLimit) return IgnoreRules{};
    return IgnoreRules::parse(bytes);
}

SelectionRules make_selection_rules(const std::string& source_path, const std::string& exceptions,
                                    bool use_gitignore) {
    SelectionRules rules;
    rules.source_root = path_from_text(source_path);
    rules.exceptions = parse_exceptions(exceptions);
    if (use_gitignore) rules.ignore_rules = load_ignore_rules(rules.source_root);
    return rules;
}

std::optional<fs::path> path_below(const fs::path& root, const fs::path& path) {
    const auto& r = root.native();
    const auto& p = path.native();
    // The walks build every path as root / name / ..., so a prefix test settles nearly all.
    if (!r.empty() && p.starts_with(r)) {
        std::size_t at = r.size();
        if (at == p.size()) return fs::path();
        // The prefix must end at a component boundary: below "/data/src", "/data/src/a" gives "a",
        // but "/data/src2/a" falls through and is refused as "../src2/a".
        if (is_separator(r.back()) || is_separator(p[at])) {
            while (at < p.size() && is_separator(p[at])) ++at;
            return fs::path(p.substr(at));
        }
    }
    // Purely lexical, without touching the file system; it settles spellings the prefix test
    // misses, such as a doubled separator in the root.
    const fs::path relative = path.lexically_relative(root);
    if (relative.empty()) return std::nullopt;
    if (relative == ".") return fs::path();
    if (*relative.begin() == "..") return std::nullopt;
    return relative;
}

bool is_excluded(const SelectionRules& rules, const fs::path& path) {
    bool is_folder = false;
    if (rules.ignore_rules && !rules.ignore_rules->empty()) {
        // Only ignore rules depend on the kind, so exceptions alone cost no file system call; a
        // failed stat counts as not a folder.
        const auto info = stat_path(path, true);
        is_folder = info && info->kind == FileKind::directory;
    }
    return is_excluded(rules, path, is_folder);
}

bool is_excluded(const SelectionRules& rules, const fs::path& path, bool is_folder) {
    if (rules.ignore_rules && !rules.ignore_rules->empty()) {
        if (const auto relative = path_below(rules.source_root, path)) {
            if (rules.ignore_rules->match(slash_text(*relative), is_folder) == IgnoreRules::Verdict::ignore)
                return true;
        }
    }
    if (rules.exceptions.empty()) return false;
    const std::string name = last_name(path);
    for (const std::string& pattern : rules.exceptions) {
        if (pattern.empty()) continue;  // parse_exceptions makes none; a hand-built list might
        // Only a leading "*" is special: "*.log" matches "app.log", "a*b" matches just that
        // literal name, and "*" alone matches everything, even the empty name of a root.
        if (pattern.front() == '*' ? std::string_view(name).ends_with(std::string_view(pattern).substr(1))
                                   : name == pattern)
            return true;
    }
    return false;
}
