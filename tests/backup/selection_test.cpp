#include "backup/selection.h"

#include <gtest/gtest.h>

#include "support/command.h"
#include "support/tree.h"

namespace fs = std::filesystem;
using namespace test_tree;

namespace {

// ---- parse_exceptions -------------------------------------------------------------------

TEST(ParseExceptions, SplitsTrimsAndDropsEmptyPieces) {
    const struct {
        std::string text;
        std::vector<std::string> patterns;
    } cases[] = {
        {"*.tmp, temp", {"*.tmp", "temp"}},
        {" , ,a b,,", {"a b"}},
        {"", {}},
        {"\t*.o\n,\r\nCase", {"*.o", "Case"}},
        // No-break space, ideographic space, line separator and NEL count as white space.
        {"\xC2\xA0x\xE3\x80\x80, \xE2\x80\xA8y\xC2\x85", {"x", "y"}},
        // Zero-width space is no white space; a stray byte is kept as it is.
        {"\xE2\x80\x8Bz, \xA0q", {"\xE2\x80\x8Bz", "\xA0q"}},
        {"a,,b,", {"a", "b"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_exceptions(c.text), c.patterns) << c.text;
}

// ---- the matcher on its own ---------------------------------------------------------------

using Verdict = IgnoreRules::Verdict;

struct MatchCase {
    const char* rules;
    const char* path;
    bool is_folder;
    Verdict verdict;
};

TEST(IgnoreRulesMatch, WildcardsAnchorsAndFolders) {
    const MatchCase cases[] = {
        // "*" and "?" stay within one component; a name pattern applies at any depth.
        {"*.log", "a/b/x.log", false, Verdict::ignore},
        {"a*z", "a/z", false, Verdict::none},
        {"a?c", "abc", false, Verdict::ignore},
        {"a?c", "a/c", false, Verdict::none},
        {"a?c", "a\xC3\xA9" "c", false, Verdict::ignore},  // "?" is one character, not one byte
        {"d/*.txt", "d/x.txt", false, Verdict::ignore},
        {"d/*.txt", "d/e/x.txt", false, Verdict::none},
        {"d/*.txt", "e/d/x.txt", false, Verdict::none},  // a "/" inside anchors at the root
        {"/x", "x", false, Verdict::ignore},
        {"/x", "d/x", false, Verdict::none},
        // "**" as a whole component.
        {"**/x", "x", false, Verdict::ignore},
        {"**/x", "a/b/x", false, Verdict::ignore},
        {"a/**/b", "a/b", false, Verdict::ignore},
        {"a/**/b", "a/x/y/b", false, Verdict::ignore},
        {"a/**/b", "ab/b", false, Verdict::none},
        {"a/**", "a/x/y", false, Verdict::ignore},
        {"a/**", "a", true, Verdict::none},
        {"a**b", "a/b", false, Verdict::none},  // not a whole component: an ordinary "*"
        {"**", "", true, Verdict::ignore},
        // Bracket classes.
        {"[abc]", "b", false, Verdict::ignore},
        {"[!abc]", "b", false, Verdict::none},
        {"[^abc]", "d", false, Verdict::ignore},
        {"[a-c]x", "bx", false, Verdict::ignore},
        {"[a-c]x", "dx", false, Verdict::none},
        {"[]]", "]", false, Verdict::ignore},
        {"[a-]", "-", false, Verdict::ignore},
        {"[[:digit:]]x", "7x", false, Verdict::ignore},
        {"[[:digit:]]x", "ax", false, Verdict::none},
        {"[\xC3\xA0-\xC3\xBF]", "\xC3\xA9", false, Verdict::ignore},
        {"d[/]e", "d/e", false, Verdict::none},  // a class never matches "/"
        {"[ab", "[ab", false, Verdict::ignore},  // unclosed: literal
        {"[[:nope:]]", "n", false, Verdict::none},
        // Escapes, comments, trailing spaces.
        {"\\#x", "#x", false, Verdict::ignore},
        {"#x", "#x", false, Verdict::none},
        {"\\!x", "!x", false, Verdict::ignore},
        {"\\*", "a", false, Verdict::none},
        {"\\*", "*", false, Verdict::ignore},
        {"x  ", "x", false, Verdict::ignore},
        {"x\\ ", "x ", false, Verdict::ignore},
        {"x\\ ", "x", false, Verdict::none},
        {"x\t", "x", false, Verdict::ignore},  // trailing white space of any kind goes
        {"x \t\r", "x", false, Verdict::ignore},
        {"x\\ \t", "x ", false, Verdict::ignore},
        // Alternation.
        {"*.{log,tmp}", "a.tmp", false, Verdict::ignore},
        {"*.{log,tmp}", "a.txt", false, Verdict::none},
        {"{,pre}fix", "fix", false, Verdict::ignore},
        {"d/{a,b/c}", "d/b/c", false, Verdict::ignore},
        {"\\{a,b\\}", "{a,b}", false, Verdict::ignore},
        {"a,b", "a,b", false, Verdict::ignore},
        // Folders only; negation; the last matching line decides; case matters.
        {"build/", "build", true, Verdict::ignore},
        {"build/", "build", false, Verdict::none},
        {"build\\/", "build", true, Verdict::ignore},
        {"Build/", "build", true, Verdict::none},
        {"*.log\n!keep.log", "keep.log", false, Verdict::include},
        {"!keep.log\n*.log", "keep.log", false, Verdict::ignore},
        {"*.log\r\n!keep.log\r\n", "keep.log", false, Verdict::include},
        {"*", "", true, Verdict::ignore},
        {"!", "", true, Verdict::none},
        {"/", "", true, Verdict::none},
    };
    for (const MatchCase& c : cases) {
        const auto rules = IgnoreRules::parse(c.rules);
        ASSERT_TRUE(rules) << c.rules;
        EXPECT_EQ(rules->match(c.path, c.is_folder), c.verdict) << "rules \"" << c.rules << "\" path \"" << c.path << '"';
    }
}

TEST(IgnoreRulesParse, OneInvalidLineVoidsTheFileAndABadLineEndsIt) {
    for (const char* invalid : {"*.log\n{a,b", "*.log\na}", "{a,{b}}", "[z-a]", "*.log\nx\\", "!\\"}) {
        EXPECT_FALSE(IgnoreRules::parse(invalid)) << invalid;
    }
    // Reading stops at the first line that is not UTF-8, even before an invalid pattern.
    const auto rules = IgnoreRules::parse("*.log\n\xFF\xFE\n*.tmp\n{");
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->size(), 1u);
    EXPECT_EQ(rules->match("a.log", false), Verdict::ignore);
    EXPECT_EQ(rules->match("a.tmp", false), Verdict::none);
    // A byte-order mark stays part of the first pattern.
    const auto bom = IgnoreRules::parse("\xEF\xBB\xBF*.log\n*.tmp");
    ASSERT_TRUE(bom);
    EXPECT_EQ(bom->match("a.log", false), Verdict::none);
    EXPECT_EQ(bom->match("\xEF\xBB\xBF" "a.log", false), Verdict::ignore);
    EXPECT_EQ(bom->match("a.tmp", false), Verdict::ignore);
    // Comments, blank and all-space lines make no rules.
    EXPECT_TRUE(IgnoreRules::parse("# c\n\n   \n\r\n")->empty());
}

// ---- is_excluded over a tree --------------------------------------------------------------

struct SelectCase {
    const char* exceptions;
    std::optional<std::string> gitignore;  // absent: the profile does not use it
    const char* path;                      // below the source "src"; "" is the source itself
    bool excluded;
};

class IsExcluded : public testing::Test {
protected:
    void SetUp() override {
        SKIP_UNLESS_LINUX("the tree holds names Windows cannot: \"tmp*\", and names that differ only in case");
        make_tree(source_, {{"a.tmp", ""}, {"a.TMP", ""}, {"temp/", dir}, {"temp2", ""}, {"mytemp", ""},
                            {"xtmp", ""}, {"tmp", ""}, {"tmp*", ""}, {"build/x", ""}, {"sub/build", ""},
                            {"sub/file.txt", ""}, {"out/", dir}, {"docs/out/", dir}, {"keep.log", ""},
                            {"a.log", ""}, {"\xEF\xBB\xBF" "b.log", ""}, {"[a.log", ""}, {"Build2/", dir}});
    }
    TempDir temp_;
    fs::path source_ = temp_ / "src";
};

TEST_F(IsExcluded, ExceptionsAndIgnoreRules) {
    const std::optional<std::string> none;
    const SelectCase cases[] = {
        {"*.tmp, temp", none, "a.tmp", true},
        {"*.tmp, temp", none, "a.TMP", false},
        {"*.tmp, temp", none, "temp", true},
        {"*.tmp, temp", none, "temp2", false},
        {"*.tmp, temp", none, "mytemp", false},
        {"*tmp", none, "a.tmp", true},
        {"*tmp", none, "xtmp", true},
        {"*tmp", none, "tmp", true},
        {"tmp*", none, "tmp", false},
        {"tmp*", none, "tmp*", true},
        {"*", none, "", true},
        {"*", none, "sub/file.txt", true},
        {"src", none, "", true},
        {"sub/file.txt", none, "sub/file.txt", false},
        {"t?mp", none, "temp", false},
        {"", std::string("*.log\n!keep.log"), "keep.log", false},
        {"", std::string("*.log\n!keep.log"), "a.log", true},
        {"", std::string("!keep.log\n*.log"), "keep.log", true},
        {"", std::string("build/"), "build", true},
        {"", std::string("build/"), "sub/build", false},
        {"", std::string("/out"), "out", true},
        {"", std::string("/out"), "docs/out", false},
        {"", std::string("out"), "docs/out", true},
        {"", std::string("*.log\n{a,b"), "a.log", false},
        {"", std::string("\xEF\xBB\xBF*.log"), "a.log", false},
        {"", std::string("\xEF\xBB\xBF*.log"), "\xEF\xBB\xBF" "b.log", true},
        {"", std::string("Build/"), "build", false},
        {"", std::string("[a.log"), "[a.log", true},
        {"", std::string("*"), "", true},
        {"", std::string("*\n!src"), "", true},  // the source is tested with the empty path
        {"", std::string("sub"), "sub/file.txt", false},  // a file is tested by itself
        // The re-inclusion of a file does not undo its exception.
        {"keep.log", std::string("!keep.log"), "keep.log", true},
        // The .gitignore applies only when the profile asks for it.
        {"", none, "a.log", false},
    };
    for (const SelectCase& c : cases) {
        if (c.gitignore) write_file(source_ / ".gitignore", *c.gitignore);
        const SelectionRules rules = make_selection_rules(source_.string(), c.exceptions, c.gitignore.has_value());
        const fs::path path = *c.path ? source_ / c.path : source_;
        EXPECT_EQ(is_excluded(rules, path), c.excluded)
            << "exceptions \"" << c.exceptions << "\" gitignore \"" << c.gitignore.value_or("-") << "\" path \"" << c.path << '"';
        fs::remove(source_ / ".gitignore");
    }
}

TEST_F(IsExcluded, RulesAreReadFromTheTopFileOnly) {
    write_file(source_ / "sub/.gitignore", "file.txt\n");
    const SelectionRules rules = make_selection_rules(source_.string(), "", true);
    ASSERT_TRUE(rules.ignore_rules);
    EXPECT_TRUE(rules.ignore_rules->empty());
    EXPECT_FALSE(is_excluded(rules, source_ / "sub/file.txt"));
}

TEST_F(IsExcluded, SourcePathWithTrailingSeparatorAndPathsOutsideIt) {
    write_file(source_ / ".gitignore", "*\n!*/\n!*.*\n/sub/file.txt\n");
    const SelectionRules rules = make_selection_rules(source_.string() + "/", "", true);
    EXPECT_FALSE(is_excluded(rules, source_ / "sub"));
    EXPECT_TRUE(is_excluded(rules, source_ / "sub" / "file.txt"));
    EXPECT_FALSE(is_excluded(rules, source_ / "a.log"));
    EXPECT_TRUE(is_excluded(rules, source_ / "tmp"));
    // Rules speak only of paths below the source; exceptions of names everywhere.
    EXPECT_FALSE(is_excluded(rules, temp_ / "srcx" / "tmp", false));
    const SelectionRules named = make_selection_rules(source_.string() + "/", "src", false);
    EXPECT_TRUE(is_excluded(named, source_ / ""));
}

TEST_F(IsExcluded, AFolderNamedGitignoreGivesNoRules) {
    fs::create_directory(source_ / ".gitignore");
    const SelectionRules rules = make_selection_rules(source_.string(), "", true);
    ASSERT_TRUE(rules.ignore_rules);
    EXPECT_TRUE(rules.ignore_rules->empty());
}

TEST(IsExcludedWithoutRules, EmptyRulesExcludeNothing) {
    const SelectionRules rules = make_selection_rules("/nonexistent/source", " , ", true);
    ASSERT_TRUE(rules.ignore_rules);  // a missing file is an empty rule set, not none
    EXPECT_TRUE(rules.ignore_rules->empty());
    EXPECT_FALSE(is_excluded(rules, "/nonexistent/source/x"));
    EXPECT_FALSE(is_excluded(rules, "/nonexistent/source"));
}

}  // namespace
