// The change test of an incremental run, made on what the walk read about each file, against
// the same test asking the file system about each path on its own.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "backup/metadata.h"
#include "backup/source_walk.h"
#include "support/tree.h"

namespace fs = std::filesystem;
using namespace test_tree;

namespace {

// The quarter second gives every time a fractional part, so the comparison covers more than whole
// seconds.
FileTime at(std::int64_t seconds) { return file_time_of(seconds, 250'000'000); }

// Returns void because ASSERT_TRUE leaves the function with a plain return.
void set_time(const fs::path& file, FileTime t) { ASSERT_TRUE(set_file_times(file, t, std::nullopt, std::nullopt)); }

// The files a run would pack: the walk's own reading decides.
std::set<std::string> changed_by_walk(const fs::path& source, const BackupMetadata& base) {
    std::set<std::string> out;
    WalkCallbacks walk;
    walk.accept_path = [&](const fs::path& path, const WalkEntry& entry) {
        // Folders must be accepted for the walk to go into them. A file whose info could not be
        // read is accepted too, which matches the path by path version, where a failed reading
        // counts as changed.
        if (entry.is_folder || !entry.info) return true;
        const auto known = base.files.find(relative_key(source, path));
        // A null pointer stands for a file the base does not know, which counts as changed.
        return file_changed(*entry.info, known == base.files.end() ? nullptr : &known->second);
    };
    walk.on_file = [&](const fs::path& path) { out.insert(path.lexically_relative(source).generic_string()); };
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_FALSE(walk_source(make_selection_rules(source.string(), "", false), walk).error);
    return out;
}

// The same question asked path by path, each file looked up by itself.
std::set<std::string> changed_path_by_path(const fs::path& source, const BackupMetadata& base) {
    std::set<std::string> out;
    for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
        // Leaves out links and folders, as neither is offered by the walk. The iterator does not
        // descend into linked folders by default.
        if (it->is_symlink() || it->is_directory()) continue;
        const auto known = base.files.find(relative_key(source, it->path()));
        const auto changed = file_changed(it->path(), known == base.files.end() ? nullptr : &known->second);
        // This overload reads the file itself and may fail; without an answer the file is taken as
        // changed.
        if (!changed || *changed) out.insert(it->path().lexically_relative(source).generic_string());
    }
    return out;
}

TEST(WalkChange, AgreesWithThePathByPathTestOnEveryKindOfChange) {
    TempDir temp;
    const fs::path src = temp / "src";
    make_tree(src, {{"same.txt", "same"},
                    {"size.txt", "size"},
                    {"later.txt", "later"},
                    {"earlier.txt", "earlier"},
                    {"removed.txt", "gone"},
                    {"old_name.txt", "moved"},
                    {"swap", "a file that becomes a folder"},
                    {"sub/deep.txt", "deep"},
                    {"sub/touched.txt", "touched"}});
    // One known time for every file, so that a later edit can keep or move the time on purpose.
    for (const Entry& e : read_tree(src))
        if (e.kind == Entry::Kind::file) set_time(src / e.path, at(1'700'000'000));
    // Has to be read after the times are set, or every file would differ from it at the first
    // check. The keys come from relative_key, the same function both lookups use.
    BackupMetadata base;
    for (const Entry& e : read_tree(src))
        if (e.kind == Entry::Kind::file) base.files.emplace(relative_key(src, src / e.path), *read_file_metadata(src / e.path));

    // The changes build on one another and the base is not renewed, so their order matters and a
    // file once changed stays in the result. Removing a file adds nothing, and a rename adds only
    // the new name.
    const struct {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> packed;  // what the change makes the run pack
    } changes[] = {
        {"size, same time", [&] { write_file(src / "size.txt", "size+"); set_time(src / "size.txt", at(1'700'000'000)); }, {"size.txt"}},
        {"time moved on", [&] { set_time(src / "later.txt", at(1'700'000'001)); }, {"later.txt"}},
        {"time moved back", [&] { set_time(src / "earlier.txt", at(1'600'000'000)); }, {"earlier.txt"}},
        {"time moved by a nanosecond", [&] { set_time(src / "sub/touched.txt", at(1'700'000'000) + std::chrono::nanoseconds(100)); }, {"sub/touched.txt"}},
        {"added", [&] { write_file(src / "sub/added.txt", "new"); }, {"sub/added.txt"}},
        {"removed", [&] { fs::remove(src / "removed.txt"); }, {}},
        {"renamed", [&] { fs::rename(src / "old_name.txt", src / "new_name.txt"); }, {"new_name.txt"}},
        {"file swapped for a folder", [&] {
             // The file has to go before a folder can take its name. inner.txt gets the old time,
             // so it is packed because the base has no such key, not because of its time.
             fs::remove(src / "swap");
             make_tree(src, {{"swap/inner.txt", "inner"}});
             set_time(src / "swap/inner.txt", at(1'700'000'000));
         }, {"swap/inner.txt"}},
    };
    // Before the first change nothing may be reported; otherwise the later sets would prove
    // little.
    EXPECT_TRUE(changed_by_walk(src, base).empty());
    std::set<std::string> expected;
    for (const auto& c : changes) {
        c.change();
        // After the third change, for instance, the set holds size.txt, later.txt and earlier.txt;
        // after the last one it has seven names.
        expected.insert(c.packed.begin(), c.packed.end());
        EXPECT_EQ(changed_by_walk(src, base), expected) << c.what;
        EXPECT_EQ(changed_path_by_path(src, base), expected) << c.what;
    }
}

TEST(WalkChange, FileLinksCountTowardsTheSizeButAreNeverOffered) {
    TempDir temp;
    const fs::path src = temp / "src";
    make_tree(src, {{"a.txt", "12345"}, {"skip/b.txt", "123"}});
    if (!links_possible(temp.path())) GTEST_SKIP() << "no symbolic links here";
    // Added after the probe, so a system without links skips the test before trying to make one.
    make_tree(src, {{"to_a", link("a.txt")}, {"to_skip", link("skip")}});

    std::vector<std::string> asked;
    std::vector<std::uint64_t> sizes;
    WalkCallbacks walk;
    walk.accept_path = [&](const fs::path& path, const WalkEntry& entry) {
        asked.push_back(path.lexically_relative(src).generic_string());
        // A missing reading is stored as 0 and so fails the comparison with the 5 bytes of a.txt
        // below.
        if (!entry.is_folder) sizes.push_back(entry.info ? entry.info->size : 0);
        // Refusing skip keeps b.txt from being asked about, yet its 3 bytes stay in the estimate.
        return asked.back() != "skip";
    };
    const WalkResult result = walk_source(make_selection_rules(src.string(), "", false), walk);
    EXPECT_FALSE(result.error);
    // The refused folder and the link to a file still count: 5 + 3 + 5.
    EXPECT_EQ(result.size_estimate, 13u);
    // Sorted so that the check is about which paths were asked, not their order. "." is the source
    // relative to itself; neither link appears.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{".", "a.txt", "skip"}));
    // A single size means that a.txt was the one file asked about: to_a added 5 bytes to the
    // estimate without reaching the callback.
    EXPECT_EQ(sizes, (std::vector<std::uint64_t>{5}));
}

}  // namespace
