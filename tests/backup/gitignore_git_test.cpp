// Our ignore rules against git itself: seeded random trees and .gitignore files, the files
// our walk keeps (pruning excluded folders, as the archive walk does) compared with what
// `git ls-files --others --exclude-standard` lists for the same tree.
//
// Where our rules knowingly differ from git, the generator stays away or the expectation
// says so:
//  - the source folder itself is tested with the empty path; a rule that matches it ("*")
//    leaves nothing at all, where git never tests its top folder;
//  - an unclosed "[" is a literal for us (git's matcher gives up on the pattern), a range
//    whose end lies below its start, a trailing lone "\" and unbalanced "{" "}" void the
//    whole file for us; "{a,b}" is alternation for us and literal for git;
//  - "**" not forming a whole component is an ordinary "*" for us; git treats such a "**"
//    as whole-component when only plain characters precede it ("foo**/bar");
//  - "dir\/" means "dir/" for us; git never matches it;
//  - only the top .gitignore counts, and a byte-order mark stays in the first pattern;
//  - lines end in "\n" or "\r\n": a "\r" closing the file without a "\n" after it stays
//    in the last pattern, where git drops it.
// Set OSTRIVO_GITIGNORE_SEED to run other cases.
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "backup/selection.h"
#include "backup/source_walk.h"
#include "support/command.h"
#include "support/tree.h"

namespace fs = std::filesystem;
using namespace test_tree;

namespace {

constexpr int kCases = 300;

const char* const kNames[] = {"a",   "b",   "ab",  "abc", "foo",  "bar",  "x.log", "y.txt", "z.tmp", "build",
                              "out", "doc", "Doc", "A.LOG", "#h", "!n",   "s p",   "[k]",   "st*r",  "q?",
                              "b\\s", "d-e", "lib", "v1",  "v2",  "a.b.c", "9z",   "_"};

const char* const kGeneric[] = {"*",      "*.log",  "*.*",      "?",          "*/",        "**/b",   "a/**",
                                "**/",    "/*",     "*/*",      "[ab]*",      "[!a]*",     "*[0-9]", "**/doc/**",
                                "*.txt",  "/**/a",  "[[:digit:]]*", "[[:upper:]]*", "*/b/",  "[a-c]*", "?.*"};

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    Tree tree() {
        entries_.clear();
        paths_.clear();
        fill("", 0);
        return entries_;
    }

    std::string gitignore() {
        std::vector<std::string> lines;
        const int count = pick(1, 7);
        for (int i = 0; i < count; ++i) {
            if (chance(0.08))
                lines.push_back("# comment *");
            else if (chance(0.05))
                lines.push_back(chance(0.5) ? "" : "   ");
            else
                lines.push_back(line());
        }
        const char* end = chance(0.2) ? "\r\n" : "\n";
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            text += lines[i];
            if (i + 1 < lines.size() || chance(0.8)) text += end;  // sometimes no final line end
        }
        return text;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    template <class T, std::size_t N>
    const T& any_of(const T (&items)[N]) { return items[pick(0, N - 1)]; }

    void fill(const std::string& prefix, int depth) {
        std::set<std::string> used;
        const int count = pick(1, 4);
        for (int i = 0; i < count; ++i) {
            const std::string name = any_of(kNames);
            if (!used.insert(name).second) continue;
            const std::string path = prefix + name;
            if (depth < 3 && chance(0.4)) {
                entries_.emplace_back(path + "/", dir);
                paths_.push_back({path, true});
                fill(path + "/", depth + 1);
            } else {
                entries_.emplace_back(path, "");
                paths_.push_back({path, false});
            }
        }
    }

    // A name as a pattern: literal (with the special characters escaped) or with one
    // wildcard, a character class or a range in it.
    std::string name_pattern(const std::string& name) {
        const auto literal = [&](char c, bool at_start) {
            if (c == '*' || c == '[' || c == '\\' || (c == '?' && chance(0.7)) || (at_start && (c == '#' || c == '!')))
                return std::string("\\") + c;
            return std::string(1, c);
        };
        const int n = static_cast<int>(name.size());
        const int how = pick(0, 5);
        std::string out;
        if (how == 3) {  // "*" in place of a middle part
            const int i = pick(0, n), j = pick(i, n);
            for (int k = 0; k < i; ++k) out += literal(name[k], k == 0);
            out += '*';
            for (int k = j; k < n; ++k) out += literal(name[k], false);
            return out;
        }
        const int at = pick(0, n - 1);
        const char c = name[at];
        const bool alnum = std::isalnum(static_cast<unsigned char>(c)) != 0;
        for (int k = 0; k < n; ++k) {
            if (k != at || !alnum || how < 2) {
                out += literal(name[k], k == 0);
            } else if (how == 2) {
                out += '?';
            } else if (how == 4) {
                const char other = c == 'q' ? 'r' : 'q';
                switch (pick(0, 3)) {
                case 0: out += std::string("[") + c + other + "]"; break;
                case 1: out += std::string("[!") + other + "]"; break;
                case 2: out += std::string("[^") + c + "]"; break;
                default: out += std::string("[") + c + "-" + static_cast<char>(c + pick(0, 2)) + "]";
                }
            } else {
                out += std::isdigit(static_cast<unsigned char>(c)) ? "[0-9]" : std::isupper(static_cast<unsigned char>(c)) ? "[A-Z]" : "[a-z]";
            }
        }
        return out;
    }

    std::string line() {
        std::string pattern;
        bool folder = false;
        if (paths_.empty() || chance(0.2)) {
            pattern = any_of(kGeneric);
        } else {
            const auto& [path, is_folder] = paths_[pick(0, static_cast<int>(paths_.size()) - 1)];
            folder = is_folder;
            std::vector<std::string> parts;
            std::stringstream split(path);
            for (std::string part; std::getline(split, part, '/');) parts.push_back(part);
            if (chance(0.5)) parts.erase(parts.begin(), parts.end() - 1);  // the name alone
            for (std::size_t i = 0; i < parts.size(); ++i) {
                if (parts.size() > 1 && chance(0.12))
                    parts[i] = "*";
                else if (parts.size() > 1 && i + 1 < parts.size() && chance(0.1))
                    parts[i] = "**";
                else
                    parts[i] = name_pattern(parts[i]);
            }
            for (std::size_t i = 0; i < parts.size(); ++i) pattern += (i ? "/" : "") + parts[i];
            if (chance(0.15)) pattern = "**/" + pattern;
            else if (chance(0.25)) pattern = "/" + pattern;
            if (folder && chance(0.15)) pattern += "/**";
        }
        if (chance(folder ? 0.4 : 0.1)) pattern += "/";
        if (chance(0.3)) pattern = "!" + pattern;
        if (chance(0.1)) pattern += "  ";
        return pattern;
    }

    std::mt19937 rng_;
    Tree entries_;
    std::vector<std::pair<std::string, bool>> paths_;
};

std::string run_command(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);
    return output;
}

std::set<std::string> git_untracked(const fs::path& tree, const fs::path& git_dir, const fs::path& home) {
    const std::string output = run_command("cd '" + tree.string() + "' && GIT_CONFIG_NOSYSTEM=1 HOME='" + home.string() +
                                           "' git --git-dir='" + git_dir.string() +
                                           "' --work-tree=. -c core.excludesFile= -c core.ignoreCase=false"
                                           " ls-files -z --others --exclude-standard");
    std::set<std::string> files;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\0', start)) != std::string::npos; start = end + 1)
        files.insert(output.substr(start, end - start));
    return files;
}

std::set<std::string> our_files(const fs::path& tree) {
    const SelectionRules rules = make_selection_rules(tree.string(), "", true);
    std::set<std::string> files;
    WalkCallbacks walk;
    walk.on_file = [&](const fs::path& file) { files.insert(file.lexically_relative(tree).generic_string()); };
    EXPECT_FALSE(walk_source(rules, walk).error);
    return files;
}

std::string describe(const Tree& tree) {
    std::string text;
    for (const Entry& e : tree) text += "  " + e.path + "\n";
    return text;
}

TEST(GitignoreAgainstGit, RandomTreesKeepTheSameFiles) {
    SKIP_WITHOUT_ORACLES();
    if (std::system("git --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "git is not installed";
    unsigned base_seed = 20240611;
    if (const char* seed = std::getenv("OSTRIVO_GITIGNORE_SEED")) base_seed = static_cast<unsigned>(std::strtoul(seed, nullptr, 10));

    TempDir temp;
    const fs::path git_dir = temp / "repo" / ".git";
    ASSERT_EQ(std::system(("git init -q '" + (temp / "repo").string() + "'").c_str()), 0);

    // All cases side by side, each with its .gitignore at its top, so that one git call
    // answers for all: a .gitignore in a sub-folder is matched relative to that folder,
    // just as the top one is relative to the work tree, and no folder above has rules.
    const fs::path cases = temp / "cases";
    struct Case {
        Tree entries;
        std::string gitignore;
    };
    std::vector<Case> generated;
    for (int i = 0; i < kCases; ++i) {
        Generator generate(base_seed + static_cast<unsigned>(i));
        Case c{generate.tree(), generate.gitignore()};
        make_tree(cases / std::to_string(i), c.entries);
        write_file(cases / std::to_string(i) / ".gitignore", c.gitignore);
        generated.push_back(std::move(c));
    }
    std::vector<std::set<std::string>> kept_by_git(kCases);
    for (const std::string& file : git_untracked(cases, git_dir, temp.path())) {
        const std::size_t slash = file.find('/');
        ASSERT_NE(slash, std::string::npos) << file;
        kept_by_git.at(std::stoul(file.substr(0, slash))).insert(file.substr(slash + 1));
    }

    int failures = 0, root_excluded = 0, some_excluded = 0;
    for (int i = 0; i < kCases && failures < 5; ++i) {
        const Case& c = generated[i];
        const fs::path tree = cases / std::to_string(i);
        const auto rules = IgnoreRules::parse(c.gitignore);
        ASSERT_TRUE(rules) << "generated an invalid pattern:\n" << c.gitignore;
        std::set<std::string> expected = kept_by_git[i];
        // The source itself matched by a rule: nothing is kept (git never tests its top).
        if (rules->match("", true) == IgnoreRules::Verdict::ignore) {
            expected.clear();
            ++root_excluded;
        }
        const std::set<std::string> ours = our_files(tree);
        if (ours.size() < list_files(tree).size()) ++some_excluded;
        if (ours != expected) {
            ++failures;
            std::string diff;
            for (const auto& f : expected)
                if (!ours.contains(f)) diff += "  only git keeps: " + f + "\n";
            for (const auto& f : ours)
                if (!expected.contains(f)) diff += "  only we keep:   " + f + "\n";
            ADD_FAILURE() << "seed " << base_seed + i << "\n.gitignore:\n" << c.gitignore << "\ntree:\n"
                          << describe(c.entries) << diff;
        }
    }
    // The generator must make cases that exclude something, and not only the whole source.
    EXPECT_GT(some_excluded - root_excluded, kCases / 3);
}

}  // namespace
