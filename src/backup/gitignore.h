// Ignore rules in the syntax of a .gitignore file, with "{a,b}" alternation on top, matched
// case-sensitively against paths relative to the folder that holds the file. Patterns are
// compiled once; matching takes time linear in the text and keeps its scratch space per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ignore_detail {

// One step of a compiled pattern, run by a small matcher that remembers failed states.
struct Op {
    enum Kind : std::uint8_t {
        literal,      // the bytes of `text`
        one_char,     // "?": one character other than "/"
        char_class,   // "[...]": one character other than "/" in (or not in) class `index`
        star,         // "*": any run of characters without "/"
        any_run,      // trailing "**": anything, "/" included
        any_folders,  // "**/": nothing, or anything that ends in "/"
        alternation,  // "{a,b}": `alternatives` hold the first op of each branch
        jump,         // end of a branch: continue at `index`
        end,          // the text must be used up
    };
    Kind kind = end;
    std::string text;
    std::size_t index = 0;
    std::vector<std::size_t> alternatives;
};

struct CharClass {
    bool negated = false;
    std::uint64_t ascii[2] = {0, 0};                      // code points below 128
    std::vector<std::pair<char32_t, char32_t>> ranges;  // the others, inclusive
    bool contains(char32_t c) const;
};

struct Pattern {
    std::vector<Op> ops;
    std::vector<CharClass> classes;
    bool matches(std::string_view text) const;
};

}  // namespace ignore_detail

class IgnoreRules {
public:
    enum class Verdict { none, ignore, include };

    // Parses the lines of a .gitignore file. Reading stops at the first line that is not
    // UTF-8; the lines before it stay in force. Absent when any line is an invalid pattern.
    static std::optional<IgnoreRules> parse(std::string_view file_bytes);

    // relative: components joined by "/", the empty text for the root folder itself. The
    // last rule that matches decides; none when no rule matches.
    Verdict match(std::string_view relative, bool is_folder) const;

    bool empty() const { return rules_.empty(); }
    std::size_t size() const { return rules_.size(); }

private:
    struct Rule {
        ignore_detail::Pattern pattern;
        bool negated = false;
        bool folders_only = false;
        bool name_only = false;  // no "/" in the pattern: matched against the last component
        // Most lines are a plain name or "*.ext"; those skip the matcher.
        enum class Shortcut : std::uint8_t { none, exact, suffix } shortcut = Shortcut::none;
        std::string shortcut_text;
    };
    static std::optional<Rule> parse_line(std::string_view line, bool& invalid);

    std::vector<Rule> rules_;
};
