/*
 * Runs walk_source and count_source_size over real folders and compares what the callbacks saw
 * with a list built on its own. The fixture lays out a small tree below a temp folder, Recorder
 * turns each callback into a Visit with a path relative to that folder, and expected_visits
 * derives the same list straight from the file system. The two vectors are compared as wholes, so
 * a missing, extra or misplaced callback fails a test. The size tests pass no callbacks and check
 * byte sums worked out from the tree's contents.
 */
#include "backup/source_walk.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/tree.h"

namespace fs = std::filesystem;
using namespace test_tree;

namespace {

// One callback, compared member by member. Only an "ask" can carry is_folder = true: files and
// errors are recorded with false, even where the error is about a folder.
struct Visit {
    std::string what;  // "ask", "file" or "error"
    std::string path;  // relative to the temp folder, "/" separated
    bool is_folder = false;
    friend bool operator==(const Visit&, const Visit&) = default;
    // GoogleTest finds this by argument-dependent lookup when a comparison fails and prints, for
    // example, "ask src/docs/" for a folder.
    friend void PrintTo(const Visit& v, std::ostream* os) { *os << v.what << ' ' << v.path << (v.is_folder ? "/" : ""); }
};

// Records every callback in order; refuses the paths named in `refuse`.
struct Recorder {
    explicit Recorder(fs::path b, std::vector<std::string> r = {}, WalkStep e = WalkStep::stop)
        : base(std::move(b)), refuse(std::move(r)), on_error(e) {}
    fs::path base;
    std::vector<std::string> refuse;
    WalkStep on_error;
    std::vector<Visit> visits;

    // Works on the text of the path alone, so it also serves paths that do not exist and leaves a
    // link's own name in place.
    std::string rel(const fs::path& p) const { return p.lexically_relative(base).generic_string(); }

    // The lambdas hold this Recorder's address, so it has to stay alive and in place until the
    // walk has returned.
    WalkCallbacks callbacks() {
        WalkCallbacks cb;
        cb.accept_path = [this](const fs::path& p, const WalkEntry& entry) {
            // Recorded before the refusal is looked up, so a refused path still leaves its "ask"
            // in the list.
            visits.push_back({"ask", rel(p), entry.is_folder});
            return std::find(refuse.begin(), refuse.end(), rel(p)) == refuse.end();
        };
        cb.on_file = [this](const fs::path& p) { visits.push_back({"file", rel(p), false}); };
        cb.on_error = [this](const fs::path& p, const std::error_code&) {
            visits.push_back({"error", rel(p), false});
            return on_error;
        };
        return cb;
    }
};

// What the walk must produce: pre-order, each folder in name order (the tree's names are
// lower case, which all systems order alike), links left out.
void expected_visits(const fs::path& base, const fs::path& folder, const std::vector<std::string>& refuse,
                     std::vector<Visit>& out) {
    std::vector<fs::directory_entry> entries(fs::directory_iterator(folder), fs::directory_iterator{});
    // The directory iterator gives no guaranteed order; directory_entry compares by path, which
    // sorts siblings by name.
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        // Has to come before is_directory(), which follows links: a link to a folder would
        // otherwise be descended into.
        if (entry.is_symlink()) continue;
        const std::string rel = entry.path().lexically_relative(base).generic_string();
        const bool is_folder = entry.is_directory();
        out.push_back({"ask", rel, is_folder});
        // For a file this drops the "file" visit, for a folder the whole recursion below it.
        if (std::find(refuse.begin(), refuse.end(), rel) != refuse.end()) continue;
        if (is_folder)
            expected_visits(base, entry.path(), refuse, out);
        else
            out.push_back({"file", rel, false});
    }
}

// The walk with nothing excluded, its error as the older form gave it.
std::expected<void, std::error_code> walk(const fs::path& root, const WalkCallbacks& callbacks) {
    const WalkResult result = walk_source(make_selection_rules(root.string(), "", false), callbacks);
    if (result.error) return std::unexpected(*result.error);
    return {};
}

class WalkSource : public testing::Test {
protected:
    void SetUp() override {
        // Probed first, because the links in the tree are created only where the system allows
        // them.
        links_ = links_possible(temp_.path());
        make_tree(src_, {{"a.txt", "a"},
                         {"docs/b.txt", "bb"},
                         {"docs/deep/c.txt", "ccc"},
                         {"docs/deep/d.txt", "dddd"},
                         {"empty/", dir},
                         {"skip/inner.txt", "x"},
                         {"skip/more/inner2.txt", "x"},
                         {"z.txt", "z"}});
        // Targets are relative to the folder that holds the link: from src/docs, "../../outside"
        // leads to the sibling of src that is made next.
        if (links_)
            make_tree(src_, {{"to_a", link("a.txt")}, {"to_docs", link("docs")}, {"docs/to_outside", link("../../outside")}});
        make_tree(temp_ / "outside", {{"o.txt", "o"}});
    }
    // Has to be declared before src_, whose initializer uses it; members are initialized in
    // declaration order.
    TempDir temp_;
    fs::path src_ = temp_ / "src";
    bool links_ = false;
};

TEST_F(WalkSource, DepthFirstInListingOrderWithoutLinks) {
    // Three runs' worth of cases in two lists: nothing refused, then a folder and a single file.
    // Refusing c.txt must leave its neighbour d.txt in the walk.
    for (const std::vector<std::string>& refuse : {std::vector<std::string>{}, {"src/skip", "src/docs/deep/c.txt"}}) {
        Recorder rec{temp_.path(), refuse};
        ASSERT_TRUE(walk(src_, rec.callbacks()));
        // The walk asks about the source itself first, while expected_visits starts with its
        // children.
        std::vector<Visit> expected{{"ask", "src", true}};
        expected_visits(temp_.path(), src_, refuse, expected);
        EXPECT_EQ(rec.visits, expected);
    }
}

TEST_F(WalkSource, RefusedSourceYieldsNothing) {
    Recorder rec{temp_.path(), {"src"}};
    ASSERT_TRUE(walk(src_, rec.callbacks()));
    // A refused source is a normal end without an error, and nothing below it is asked about.
    EXPECT_EQ(rec.visits, (std::vector<Visit>{{"ask", "src", true}}));
}

TEST_F(WalkSource, SourceThatIsAFileOrALinkToAFolder) {
    Recorder file{temp_.path()};
    ASSERT_TRUE(walk(src_ / "a.txt", file.callbacks()));
    EXPECT_EQ(file.visits, (std::vector<Visit>{{"ask", "src/a.txt", false}, {"file", "src/a.txt", false}}));

    // The source itself is followed when it is a link; links below it are not.
    if (!links_) GTEST_SKIP() << "no symbolic links here";
    fs::create_directory_symlink(src_ / "docs", temp_ / "docs_link");
    Recorder linked{temp_.path()};
    ASSERT_TRUE(walk(temp_ / "docs_link", linked.callbacks()));
    std::vector<Visit> expected{{"ask", "docs_link", true}};
    // The iterator follows the link it is given as its folder, so the expected paths begin with
    // docs_link, as the walk's do.
    expected_visits(temp_.path(), temp_ / "docs_link", {}, expected);
    EXPECT_EQ(linked.visits, expected);
    // One ask for docs_link, one for deep, and an ask and a file for each of b.txt, c.txt and
    // d.txt: 2 + 6 = 8. The fixed number keeps two equally short lists from passing.
    EXPECT_EQ(linked.visits.size(), 8u);
}

TEST_F(WalkSource, MissingSourceGoesToTheErrorHandler) {
    for (const WalkStep step : {WalkStep::stop, WalkStep::go_on}) {
        Recorder rec{temp_.path(), {}, step};
        const auto walked = walk(temp_ / "missing", rec.callbacks());
        // The handler's answer decides the result: go_on turns the missing source into a success,
        // stop hands its error to the caller.
        EXPECT_EQ(walked.has_value(), step == WalkStep::go_on);
        if (!walked) {
            EXPECT_EQ(walked.error(), std::errc::no_such_file_or_directory);
        }
        EXPECT_EQ(rec.visits, (std::vector<Visit>{{"error", "missing", false}}));
    }
    // Without a handler the walk stops.
    EXPECT_FALSE(walk(temp_ / "missing", WalkCallbacks{}));
}

TEST_F(WalkSource, UnlistableFolderIsSkippedOrStopsTheWalk) {
    fs::permissions(src_ / "docs" / "deep", fs::perms::none);
    // Some users, such as root, can list a folder whatever its permission bits say, so the test
    // tries it first and skips if the listing works.
    std::error_code probe;
    fs::directory_iterator(src_ / "docs" / "deep", probe);
    if (!probe) GTEST_SKIP() << "folder rights do not apply to this user";

    Recorder skip{temp_.path(), {}, WalkStep::go_on};
    ASSERT_TRUE(walk(src_, skip.callbacks()));
    const auto& v = skip.visits;
    const auto error = std::find(v.begin(), v.end(), Visit{"error", "src/docs/deep", false});
    ASSERT_NE(error, v.end());
    EXPECT_EQ(std::find(v.begin(), v.end(), Visit{"ask", "src/docs/deep/c.txt", false}), v.end());
    // Seven files minus c.txt and d.txt in the unlistable folder.
    EXPECT_EQ(std::count_if(v.begin(), v.end(), [](const Visit& x) { return x.what == "file"; }), 5);

    Recorder stop{temp_.path(), {}, WalkStep::stop};
    const auto walked = walk(src_, stop.callbacks());
    ASSERT_FALSE(walked);
    EXPECT_EQ(walked.error(), std::errc::permission_denied);
    // The error being last shows that stop ends the walk at once: empty, skip and z.txt would have
    // been asked about later.
    EXPECT_EQ(stop.visits.back(), (Visit{"error", "src/docs/deep", false}));
}

TEST_F(WalkSource, SizeCountWalksExcludedFoldersAndFollowsFileLinks) {
    if (!links_) GTEST_SKIP() << "no symbolic links here";
    make_tree(src_, {{"skip/x.tmp", "12345678"}});
    // a 1 + docs 2+3+4 + skip/inner 1 + skip/more/inner2 1 + z 1 + to_a 1 (the linked file);
    // skip/x.tmp is excluded by itself, to_docs and docs/to_outside are not walked into.
    EXPECT_EQ(count_source_size(make_selection_rules(src_.string(), "skip, *.tmp", false)), 14u);
    // The 14 bytes from above plus the 8 of skip/x.tmp.
    EXPECT_EQ(count_source_size(make_selection_rules(src_.string(), "", false)), 22u);
    // A refused source folder still counts: the count tests files only.
    EXPECT_EQ(count_source_size(make_selection_rules(src_.string(), "src", false)), 22u);
    // Only a.txt among the .txt files, then skip/x.tmp, to_a and the 19-byte .gitignore itself.
    write_file(src_ / ".gitignore", "docs/\n*.txt\n!a.txt\n");
    EXPECT_EQ(count_source_size(make_selection_rules(src_.string(), "", true)), 1u + 8 + 1 + 19);
}

TEST_F(WalkSource, SizeCountOfAFileSourceAndOfNothing) {
    EXPECT_EQ(count_source_size(make_selection_rules((src_ / "docs/deep/d.txt").string(), "", false)), 4u);
    // When the source is itself a file, the patterns do apply to it. A missing source counts as 0.
    EXPECT_EQ(count_source_size(make_selection_rules((src_ / "docs/deep/d.txt").string(), "d.txt", false)), 0u);
    EXPECT_EQ(count_source_size(make_selection_rules((temp_ / "missing").string(), "", false)), 0u);
}

}  // namespace
