/*
 * Turns the text of an ignore file into rules and decides for one path whether they ignore it,
 * include it again or say nothing. Parsing goes line by line: blanks and the "!" and "/" markers
 * are taken off, then the rest is compiled into a flat list of ops that ends with an end op.
 * Matching walks the rules from last to first and stops at the first hit; plain names and
 * "*suffix" patterns are compared as strings, the others run their ops over the text. A malformed
 * pattern refuses the whole text, while one that can match nothing is merely left out.
 */
#include "backup/gitignore.h"

#include <algorithm>

#include "common/utf8.h"

namespace ignore_detail {
namespace {

// Decodes the character at pos and returns the position after it. Patterns and names are
// valid text by the time they meet; should a stray byte slip through, it counts as one
// character of its own value, so it matches only itself.
std::size_t next_char(std::string_view s, std::size_t pos, char32_t& c) {
    const Utf8Char d = decode_utf8(s, pos);
    if (!d.valid) {
        c = static_cast<unsigned char>(s[pos]);
        return pos + 1;
    }
    c = d.code_point;
    return pos + d.length;
}

// Runs a compiled pattern over a text. Every choice (how much a star takes, which branch)
// leads to a state (op, position); a state that failed once is remembered, so each is
// tried at most once and the time stays linear in the text for every pattern, where plain
// backtracking takes exponential time on lines like "*a*a*a*a*b".
struct FailedStates {
    std::vector<std::uint32_t> marks;  // a state failed in this run when its mark is `run`
    std::uint32_t run = 0;
};

class Run {
public:
    Run(const Pattern& p, std::string_view s, FailedStates& failed) : p_(p), s_(s), failed_(failed) {
        // One mark for each op and each position, the end of the text included: "*a" has three ops
        // (star, literal, end), so against "ba" it needs 3 * 3 = 9 marks.
        const std::size_t states = p.ops.size() * (s.size() + 1);
        // New marks get the number of the previous run, so the increment below makes them stale
        // along with the old ones and nothing has to be cleared.
        if (failed_.marks.size() < states) failed_.marks.resize(states, failed_.run);
        if (++failed_.run == 0) {  // the counter wrapped: old marks could pass for new ones
            std::fill(failed_.marks.begin(), failed_.marks.end(), 0);
            failed_.run = 1;
        }
    }

    bool state(std::size_t pc, std::size_t pos) {
        // The reference stays good through the recursion below because the marks are resized in
        // the constructor alone.
        std::uint32_t& mark = failed_.marks[pc * (s_.size() + 1) + pos];
        if (mark == failed_.run) return false;
        const bool hit = from(pc, pos);
        if (!hit) mark = failed_.run;
        return hit;
    }

private:
    // Ops without a choice are handled in the loop; those with one go through state(), which
    // remembers failures. Each step moves to a later op or further into the text, so the recursion
    // ends. A hit means that the whole rest of the pattern matched, not just this op.
    bool from(std::size_t pc, std::size_t pos) {
        for (;;) {
            const Op& op = p_.ops[pc];
            switch (op.kind) {
            case Op::literal:
                // substr() cuts off at the end of the text, so a text that is too short compares
                // unequal. pos may equal the size but must not pass it, or substr() throws.
                if (s_.substr(pos, op.text.size()) != op.text) return false;
                pos += op.text.size();
                ++pc;
                continue;
            case Op::one_char:
            case Op::char_class: {
                // A separator is refused before the class is asked, so even a negated class such
                // as "[!a]" does not match "/".
                if (pos >= s_.size() || s_[pos] == '/') return false;
                char32_t c;
                const std::size_t after = next_char(s_, pos, c);
                if (op.kind == Op::char_class && !p_.classes[op.index].contains(c)) return false;
                pos = after;
                ++pc;
                continue;
            }
            case Op::star:
                // Looking at the next op is valid because compile() ends every pattern with an end
                // op. A final star needs no trying: it matches when no "/" is left.
                if (p_.ops[pc + 1].kind == Op::end) return s_.find('/', pos) == std::string_view::npos;
                // Stop here, or take one more character and choose again.
                return state(pc + 1, pos) || (pos < s_.size() && s_[pos] != '/' && state(pc, after(pos)));
            case Op::any_run:
                if (p_.ops[pc + 1].kind == Op::end) return true;
                return state(pc + 1, pos) || (pos < s_.size() && state(pc, after(pos)));
            case Op::any_folders: {
                if (state(pc + 1, pos)) return true;
                const std::size_t slash = s_.find('/', pos);
                return slash != std::string_view::npos && state(pc, slash + 1);
            }
            case Op::alternation:
                // Each branch runs through its jump to the end of the pattern, so a branch that
                // fits is still given up when what follows fails. "{a,ab}c" on "abc" fails with
                // "a", as "c" meets "b", and then matches with "ab".
                for (const std::size_t branch : op.alternatives)
                    if (state(branch, pos)) return true;
                return false;
            case Op::jump:
                pc = op.index;
                continue;
            case Op::end:
                return pos == s_.size();
            }
            return false;
        }
    }

    std::size_t after(std::size_t pos) const {
        char32_t c;
        return next_char(s_, pos, c);
    }

    const Pattern& p_;
    std::string_view s_;
    FailedStates& failed_;
};

// ASCII members are bits in 64-bit words, the others ranges. 'a' is 97, so it sets bit 33 of word
// 1.
void add_char(CharClass& cls, char32_t c) {
    if (c < 128)
        cls.ascii[c / 64] |= std::uint64_t{1} << (c % 64);
    else
        cls.ranges.emplace_back(c, c);
}

void add_range(CharClass& cls, char32_t lo, char32_t hi) {
    // A range across the ASCII limit is split: from "z" to U+00E9, bits 122 to 127 are set and 128
    // to U+00E9 becomes a range, since contains() looks at the bits alone below 128.
    for (char32_t c = lo; c <= hi && c < 128; ++c) add_char(cls, c);
    if (hi >= 128) cls.ranges.emplace_back(lo < 128 ? 128 : lo, hi);
}

// The character classes of "[[:name:]]", on ASCII as in the C locale.
bool add_named_class(CharClass& cls, std::string_view name) {
    bool (*test)(char32_t) = nullptr;
    if (name == "alnum") test = [](char32_t c) { return ((c | 32) >= 'a' && (c | 32) <= 'z') || (c >= '0' && c <= '9'); };
    else if (name == "alpha") test = [](char32_t c) { return (c | 32) >= 'a' && (c | 32) <= 'z'; };
    else if (name == "blank") test = [](char32_t c) { return c == ' ' || c == '\t'; };
    else if (name == "cntrl") test = [](char32_t c) { return c < 32 || c == 127; };
    else if (name == "digit") test = [](char32_t c) { return c >= '0' && c <= '9'; };
    else if (name == "graph") test = [](char32_t c) { return c > 32 && c < 127; };
    else if (name == "lower") test = [](char32_t c) { return c >= 'a' && c <= 'z'; };
    else if (name == "print") test = [](char32_t c) { return c >= 32 && c < 127; };
    else if (name == "punct") test = [](char32_t c) {
        return c > 32 && c < 127 && !((c | 32) >= 'a' && (c | 32) <= 'z') && !(c >= '0' && c <= '9');
    };
    else if (name == "space") test = [](char32_t c) { return c == ' ' || (c >= 9 && c <= 13); };
    else if (name == "upper") test = [](char32_t c) { return c >= 'A' && c <= 'Z'; };
    else if (name == "xdigit") test = [](char32_t c) { return (c >= '0' && c <= '9') || ((c | 32) >= 'a' && (c | 32) <= 'f'); };
    if (!test) return false;
    for (char32_t c = 0; c < 128; ++c)
        if (test(c)) add_char(cls, c);
    return true;
}

// What compile() makes of each outcome differs: unclosed turns the "[" into a plain character,
// invalid refuses the pattern, and never lets compilation go on but leaves a pattern without
// effect.
enum class ClassParse { ok, unclosed, invalid, never };

// Parses "[...]" starting at s[i] == '[' the way git reads a bracket expression: the first
// member may be "]", "-" is literal at either end, "\" escapes. On success i is past "]".
ClassParse parse_class(std::string_view s, std::size_t& i, CharClass& cls) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '!' || s[j] == '^')) {
        cls.negated = true;
        ++j;
    }
    char32_t prev = 0;  // 0: no member that a range could start from
    bool never = false;
    for (bool first = true;; first = false) {
        if (j >= s.size()) return ClassParse::unclosed;
        char32_t c;
        std::size_t after = next_char(s, j, c);
        if (c == ']' && !first) {
            i = j + 1;
            return never ? ClassParse::never : ClassParse::ok;
        }
        if (c == '\\') {
            if (after >= s.size()) return ClassParse::unclosed;
            after = next_char(s, after, c);
            add_char(cls, c);
            prev = c;
        } else if (c == '-' && prev != 0 && after < s.size() && s[after] != ']') {
            // Reached when "-" stands between two members. The upper end may itself be escaped,
            // and a range that runs backwards, such as "[z-a]", is invalid.
            char32_t hi;
            std::size_t end = next_char(s, after, hi);
            if (hi == '\\') {
                if (end >= s.size()) return ClassParse::unclosed;
                end = next_char(s, end, hi);
            }
            if (hi < prev) return ClassParse::invalid;
            add_range(cls, prev, hi);
            after = end;
            // The end of a range cannot start another one: "[a-c-e]" holds a to c, "-" and "e".
            prev = 0;
        } else if (c == '[' && after < s.size() && s[after] == ':') {
            const std::size_t close = s.find(']', after + 1);
            if (close == std::string_view::npos) return ClassParse::unclosed;
            // The length test keeps one colon from serving as both the opening and the closing
            // one, as in "[[:]". There only the "[" is taken, and the ":" is read next as a member
            // of its own.
            if (close < after + 2 || s[close - 1] != ':') {
                add_char(cls, '[');  // not a "[:name:]": the "[" is a member like any other
                prev = '[';
            } else {
                // An unknown name makes the pattern match nothing, as git has it.
                if (!add_named_class(cls, s.substr(after + 1, close - after - 2))) never = true;
                // In "[[:digit:]]" after is 2 and close is 9, so the name is the 5 characters from
                // 3, and parsing goes on at 10 with the outer "]".
                after = close + 1;
                prev = 0;
            }
        } else {
            add_char(cls, c);
            prev = c;
        }
        j = after;
    }
}

// Neighbouring characters share one literal op, which parse_line() relies on when it recognises
// simple patterns by their op count. Adding single bytes also works for multi-byte characters, as
// none of their bytes equals a special ASCII character.
void add_literal(Pattern& p, char c) {
    if (p.ops.empty() || p.ops.back().kind != Op::literal) p.ops.push_back(Op{Op::literal, {}, 0, {}});
    p.ops.back().text.push_back(c);
}

enum class Compiled { ok, invalid, never };

// Appends the ops of one pattern to p, which must start out empty. Ops refer to each other by
// index, since the vector may move while it grows. On invalid, p is left half built and must not
// be matched.
Compiled compile(std::string_view s, Pattern& p) {
    bool in_group = false, never = false;
    std::size_t group_op = 0;
    std::vector<std::size_t> jumps;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        switch (c) {
        case '\\':
            if (i + 1 >= s.size()) return Compiled::invalid;
            add_literal(p, s[i + 1]);
            i += 2;
            break;
        case '?':
            p.ops.push_back(Op{Op::one_char, {}, 0, {}});
            ++i;
            break;
        case '*': {
            std::size_t j = i;
            while (j < s.size() && s[j] == '*') ++j;
            // Two or more stars have their special meaning only when they start a path component;
            // in "a**b" they act as a single star.
            const bool whole_component = j - i >= 2 && (i == 0 || s[i - 1] == '/');
            if (whole_component && j < s.size() && s[j] == '/') {
                p.ops.push_back(Op{Op::any_folders, {}, 0, {}});
                i = j + 1;
            } else if (whole_component && (j == s.size() || (s[j] == '\\' && j + 1 < s.size() && s[j + 1] == '/'))) {
                p.ops.push_back(Op{Op::any_run, {}, 0, {}});
                i = j;
            } else {
                p.ops.push_back(Op{Op::star, {}, 0, {}});
                i = j;
            }
            break;
        }
        case '[': {
            CharClass cls;
            // Parsing works on a copy of the position, so after an unclosed "[" the text behind it
            // is read again as ordinary pattern: "[ab" becomes the literal "[ab".
            std::size_t at = i;
            switch (parse_class(s, at, cls)) {
            case ClassParse::invalid:
                return Compiled::invalid;
            case ClassParse::unclosed:
                add_literal(p, '[');
                ++i;
                continue;
            case ClassParse::never:
                // Compilation continues, so that a malformed piece further on is still reported as
                // invalid.
                never = true;
                [[fallthrough]];
            case ClassParse::ok:
                p.ops.push_back(Op{Op::char_class, {}, p.classes.size(), {}});
                p.classes.push_back(std::move(cls));
                i = at;
            }
            break;
        }
        case '{':
            if (in_group) return Compiled::invalid;
            in_group = true;
            group_op = p.ops.size();
            // The first branch starts right after this op; each comma adds the start of another.
            // Groups do not nest.
            p.ops.push_back(Op{Op::alternation, {}, 0, {group_op + 1}});
            ++i;
            break;
        case ',':
            if (!in_group) {
                add_literal(p, c);
            } else {
                // Closes the branch before the comma with a jump whose target is not known until
                // "}". "{a,b}c" becomes alternation, "a", jump, "b", jump, "c", end, with branches
                // at 1 and 3 and both jumps leading to 5.
                jumps.push_back(p.ops.size());
                p.ops.push_back(Op{Op::jump, {}, 0, {}});
                p.ops[group_op].alternatives.push_back(p.ops.size());
            }
            ++i;
            break;
        case '}':
            if (!in_group) return Compiled::invalid;
            in_group = false;
            jumps.push_back(p.ops.size());
            p.ops.push_back(Op{Op::jump, {}, 0, {}});
            for (const std::size_t j : jumps) p.ops[j].index = p.ops.size();
            jumps.clear();
            ++i;
            break;
        default:
            add_literal(p, c);
            ++i;
        }
    }
    if (in_group) return Compiled::invalid;
    p.ops.push_back(Op{Op::end, {}, 0, {}});
    return never ? Compiled::never : Compiled::ok;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Trailing white space is dropped unless its first character is escaped with "\".
std::string_view trim_trailing_spaces(std::string_view line) {
    std::size_t keep = line.size();
    bool in_blanks = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (is_blank(line[i])) {
            // Remembers where the current run of blanks began; it counts only if the line ends in
            // that run. A backslash skips the character after it, so "foo\" followed by two spaces
            // keeps the first space and loses the second.
            if (!in_blanks) keep = i;
            in_blanks = true;
        } else {
            in_blanks = false;
            if (line[i] == '\\' && ++i >= line.size()) return line;
        }
    }
    return in_blanks ? line.substr(0, keep) : line;
}

}  // namespace

bool CharClass::contains(char32_t c) const {
    bool in;
    if (c < 128) {
        in = (ascii[c / 64] >> (c % 64)) & 1;
    } else {
        in = false;
        for (const auto& [lo, hi] : ranges)
            if (c >= lo && c <= hi) {
                in = true;
                break;
            }
    }
    // Negation comes last and covers all characters: "[^[:alpha:]]" contains U+00E9, because the
    // named classes hold ASCII alone.
    return in != negated;
}

bool Pattern::matches(std::string_view text) const {
    // Scratch space of this call: a few marks per character of the name. (Not kept per
    // thread: the Windows runtime may free a thread's storage before the destructors of its
    // thread_local objects run.)
    FailedStates failed;
    return Run(*this, text, failed).state(0, 0);
}

}  // namespace ignore_detail

// Returns nothing both for a line without a rule and for a malformed one; invalid is set only for
// the latter. The order of the steps matters: blanks go first so that "dir/ " is still seen to end
// in "/".
std::optional<IgnoreRules::Rule> IgnoreRules::parse_line(std::string_view line, bool& invalid) {
    if (line.empty() || line.front() == '#') return std::nullopt;
    line = ignore_detail::trim_trailing_spaces(line);
    if (line.empty()) return std::nullopt;
    Rule rule;
    if (line.front() == '!') {
        rule.negated = true;
        line.remove_prefix(1);
    }
    if (line.ends_with('/')) {
        rule.folders_only = true;
        line.remove_suffix(1);
        // "dir\/" means the same as "dir/".
        std::size_t backslashes = 0;
        while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\') ++backslashes;
        // An odd count means the last backslash escaped the "/" just removed. Left in place it
        // would end the pattern, which compile() rejects; an even count is made of escaped
        // backslashes and stays.
        if (backslashes % 2 == 1) line.remove_suffix(1);
    }
    // Tested after the trailing "/" is gone but before a leading one is: "build/" applies at any
    // depth, while "/build" is compared with the whole path and so does not match "src/build".
    rule.name_only = line.find('/') == std::string_view::npos;
    if (!rule.name_only && line.front() == '/') line.remove_prefix(1);
    // An empty pattern ("!", "/") names nothing.
    if (line.empty()) return std::nullopt;

    using ignore_detail::Op;
    switch (ignore_detail::compile(line, rule.pattern)) {
    case ignore_detail::Compiled::invalid:
        invalid = true;
        return std::nullopt;
    case ignore_detail::Compiled::never:
        return std::nullopt;
    case ignore_detail::Compiled::ok:
        break;
    }
    const auto& ops = rule.pattern.ops;
    if (ops.size() == 2 && ops[0].kind == Op::literal) {
        rule.shortcut = Rule::Shortcut::exact;
        rule.shortcut_text = ops[0].text;
    } else if (rule.name_only && ops.size() == 3 && ops[0].kind == Op::star && ops[1].kind == Op::literal) {
        rule.shortcut = Rule::Shortcut::suffix;
        rule.shortcut_text = ops[1].text;
    }
    return rule;
}

std::optional<IgnoreRules> IgnoreRules::parse(std::string_view bytes) {
    IgnoreRules rules;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t newline = bytes.find('\n', pos);
        std::string_view line = bytes.substr(pos, newline == std::string_view::npos ? std::string_view::npos : newline - pos);
        pos = newline == std::string_view::npos ? bytes.size() : newline + 1;
        if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        // Reading stops at the first line that is not valid UTF-8; the rules before it stay in
        // force.
        if (!is_valid_utf8(line)) break;
        bool invalid = false;
        auto rule = parse_line(line, invalid);
        if (invalid) return std::nullopt;
        if (rule) rules.rules_.push_back(std::move(*rule));
    }
    return rules;
}

// Judges this one path, not the folders above it: with the rule "build/", the file "build/x.o"
// gets none. Whoever walks the tree has to ask about "build" itself and stay out of it.
IgnoreRules::Verdict IgnoreRules::match(std::string_view relative, bool is_folder) const {
    const std::size_t slash = relative.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    // The last rule that matches decides: after "*.log" and "!keep.log", the name "keep.log" meets
    // the second rule first and is included.
    for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
        const Rule& rule = *it;
        if (rule.folders_only && !is_folder) continue;
        const std::string_view text = rule.name_only ? name : relative;
        bool hit;
        switch (rule.shortcut) {
        case Rule::Shortcut::exact:
            hit = text == rule.shortcut_text;
            break;
        case Rule::Shortcut::suffix:
            hit = text.ends_with(rule.shortcut_text);
            break;
        default:
            hit = rule.pattern.matches(text);
        }
        if (hit) return rule.negated ? Verdict::include : Verdict::ignore;
    }
    return Verdict::none;
}
