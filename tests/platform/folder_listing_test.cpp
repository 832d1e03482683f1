/*
 * Checks the listing of one folder, entry by entry, against files, folders and links that the
 * tests create. next() moves to an entry and entry() then describes it. An open listing also opens
 * subfolders and reads link targets by name. Expectations differ by platform in the order of names
 * and in when a file's information is read.
 */
#include "platform/folder_listing.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <vector>

#include "platform/temp_folder.h"

namespace fs = std::filesystem;
using test_support::TempFolder;

namespace {

void write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// An entry's kind and information can each fail on their own, without ending the listing.
struct Seen {
    std::expected<ListedKind, std::error_code> kind;
    std::expected<FileInfo, std::error_code> info;
};

// next() has three outcomes: an error, false at the end, or true with an entry to read. An error
// is reported as a test failure, and the entries seen so far are returned.
std::map<fs::path::string_type, Seen> list_all(FolderListing& listing) {
    std::map<fs::path::string_type, Seen> seen;
    for (;;) {
        const auto more = listing.next();
        EXPECT_TRUE(more) << more.error().message();
        if (!more || !*more) return seen;
        const ListedEntry& e = listing.entry();
        seen.emplace(fs::path::string_type(e.name), Seen{e.kind, e.info});
    }
}

// A name that is not text: bytes that are not UTF-8, or on Windows a lone surrogate.
fs::path::string_type odd_name() {
#ifdef _WIN32
    return fs::path::string_type(L"odd\xD800.txt");
#else
    return "odd\xff.txt";
#endif
}

TEST(FolderListing, EachEntryWithItsKindAndForFilesItsOwnInfo) {
    TempFolder temp;
    write(temp.path() / "a.txt", "abc");
    fs::create_directory(temp.path() / "sub");
    write(temp.path() / "sub" / "inner.txt", "12345");
    std::error_code ec;
    fs::create_directory_symlink(temp.path() / "sub", temp.path() / "to_sub", ec);
    // Without links the test goes on with the other entries.
    const bool links = !ec;
    if (links) fs::create_symlink(temp.path() / "a.txt", temp.path() / "to_a", ec);
    write(temp.path() / odd_name(), "odd!");
    // Some file systems refuse such a name. The write then leaves no file, and the case is left
    // out below.
    const bool odd = fs::exists(temp.path() / odd_name());

    auto listing = FolderListing::open(temp.path());
    ASSERT_TRUE(listing) << listing.error().message();
    const auto seen = list_all(*listing);

    struct Case {
        fs::path::string_type name;
        ListedKind kind;
        std::uint64_t size;  // files only
    };
    std::vector<Case> cases{{fs::path("a.txt").native(), ListedKind::other, 3},
                            {fs::path("sub").native(), ListedKind::folder, 0}};
    if (links) {
        // A link to a folder is a link, never a folder to enter.
        cases.push_back({fs::path("to_sub").native(), ListedKind::link, 0});
        cases.push_back({fs::path("to_a").native(), ListedKind::link, 0});
    }
    if (odd) cases.push_back({odd_name(), ListedKind::other, 4});
    // With each case found below, equal counts mean that nothing else was listed: "inner.txt" from
    // inside "sub" would make one too many.
    EXPECT_EQ(seen.size(), cases.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(fs::path(c.name).string());
        const auto it = seen.find(c.name);
        ASSERT_NE(it, seen.end());
        ASSERT_TRUE(it->second.kind);
        EXPECT_EQ(*it->second.kind, c.kind);
        // Here "other" stands for the plain files, and the information is checked for them alone.
        if (c.kind != ListedKind::other) continue;
        ASSERT_TRUE(it->second.info);
        EXPECT_EQ(it->second.info->kind, FileKind::regular);
        EXPECT_EQ(it->second.info->size, c.size);
        EXPECT_EQ(it->second.info->modified, stat_path(temp.path() / c.name, false)->modified);
    }

    // Below the open folder: a real folder opens, a link is not followed into one, and a
    // link's target is read through it.
    auto sub = listing->open_folder(fs::path("sub").native());
    ASSERT_TRUE(sub);
    EXPECT_EQ(list_all(*sub).size(), 1u);
    if (links) {
        // "to_sub" points to a real folder, so this fails because of the link and not for want of
        // a target.
        EXPECT_FALSE(listing->open_folder(fs::path("to_sub").native()));
        const auto target = listing->stat_target(fs::path("to_a").native());
        ASSERT_TRUE(target);
        EXPECT_EQ(target->kind, FileKind::regular);
        EXPECT_EQ(target->size, 3u);
    }
}

TEST(FolderListing, NamesComeInNameOrder) {
    TempFolder temp;
    // Created out of order, so that listing by creation would not pass.
    for (const char* name : {"c", "b.txt", "a2", "B2", "a10", "a.txt"}) write(temp.path() / name, "x");
    fs::create_directory(temp.path() / "b");
    auto listing = FolderListing::open(temp.path());
    ASSERT_TRUE(listing);
    // An error ends the loop below just as the end of the folder does; the list is then too short
    // and fails the comparison.
    std::vector<fs::path::string_type> names;
    while (listing->next().value_or(false)) names.emplace_back(listing->entry().name);
    std::vector<fs::path::string_type> expected;
#ifdef _WIN32
    // As NTFS lists a folder: letter case aside.
    for (const char* name : {"a.txt", "a10", "a2", "b", "b.txt", "B2", "c"}) expected.push_back(fs::path(name).native());
#else
    // Plain byte order: "B" (0x42) comes before "a" (0x61), "." (0x2E) before "1" (0x31), and "b"
    // before the longer "b.txt".
    for (const char* name : {"B2", "a.txt", "a10", "a2", "b", "b.txt", "c"}) expected.push_back(name);
#endif
    EXPECT_EQ(names, expected);
}

TEST(FolderListing, FoldersThatCannotBeListed) {
    TempFolder temp;
    write(temp.path() / "file", "x");
    EXPECT_EQ(FolderListing::open(temp.path() / "missing").error(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(FolderListing::open(temp.path() / "file"));
    auto listing = FolderListing::open(temp.path());
    ASSERT_TRUE(listing);
    // The same two failures, a file and a missing name, but looked up from a folder that is
    // already open.
    EXPECT_FALSE(listing->open_folder(fs::path("file").native()));
    EXPECT_FALSE(listing->open_folder(fs::path("missing").native()));
}

TEST(FolderListing, EntryRemovedBetweenListingAndItsInfo) {
    TempFolder temp;
    write(temp.path() / "a", "1");
    write(temp.path() / "b", "2");
    auto listing = FolderListing::open(temp.path());
    ASSERT_TRUE(listing);
    // The first step reads the folder's names; the other file goes before it is reached.
    ASSERT_TRUE(listing->next().value_or(false));
    // Which file comes first is asked, not assumed. If it is "a", then "b" is removed, so the
    // entry still to come is the one that is gone.
    const fs::path::string_type first(listing->entry().name);
    fs::remove(temp.path() / (first == fs::path("a").native() ? "b" : "a"));
    const auto more = listing->next();
    // A system that reads names late never meets the removed file, so there is nothing to check.
    if (!more || !*more) GTEST_SKIP() << "this system lists names only as they are reached";
    ASSERT_TRUE(listing->entry().kind);
    // The kind came with the name, so it is known even though the file is gone.
    EXPECT_EQ(*listing->entry().kind, ListedKind::other);
#ifdef _WIN32
    // The listing itself carries each file's information: what it said then stands.
    EXPECT_TRUE(listing->entry().info);
#else
    // The information is read when the entry is reached, by which time the file is missing. Just
    // this entry carries the error; next() itself succeeded.
    ASSERT_FALSE(listing->entry().info);
    EXPECT_EQ(listing->entry().info.error(), std::errc::no_such_file_or_directory);
#endif
    // value_or(true) turns an error into a failure here, so only a proper end of the listing
    // passes.
    EXPECT_FALSE(listing->next().value_or(true));
}

}  // namespace
