// What an extraction does to what the target already holds: a file is replaced as a whole
// once its copy checked out, never written through, and a damaged copy changes nothing.
#include <gtest/gtest.h>

#include "archive/reader.h"
#include "archive_fixture.h"

namespace archive_test {
namespace {

class ExtractOverExisting : public ArchiveTest {
protected:
    // An archive holding f.txt with content, and empty.txt without.
    fs::path make_archive() {
        const fs::path src = root_ / "src", archive = root_ / "a.7z";
        write_tree(src, {{"f.txt", "from the archive"}, {"empty.txt", ""}});
        EXPECT_FALSE(pack(archive, inputs_of(src)).error);
        return archive;
    }
};

// Hard links from the target to a file outside it, as a copy made with links leaves them:
// the outside file keeps its content, the target gets the archive's.
TEST_F(ExtractOverExisting, HardLinksInTheTargetAreNotWrittenThrough) {
    const fs::path archive = make_archive(), target = root_ / "target", outside = root_ / "outside";
    write_tree(outside, {{"f.txt", "outside content"}, {"empty.txt", "outside, not empty"}});
    fs::create_directories(target);
    std::error_code ec;
    for (const char* name : {"f.txt", "empty.txt"}) {
        fs::create_hard_link(outside / name, target / name, ec);
        if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
    }
    auto done = sevenz::extract_all(archive, target);
    ASSERT_TRUE(done) << sevenz::error_text(done.error());
    EXPECT_EQ(read_tree(outside), (Tree{{"empty.txt", "outside, not empty"}, {"f.txt", "outside content"}}));
    EXPECT_EQ(read_tree(target), (Tree{{"empty.txt", ""}, {"f.txt", "from the archive"}}));
}

// A read-only file is overwritten like any other (Windows refuses to rename over one as it
// is), and the new content keeps the permissions the old file had.
TEST_F(ExtractOverExisting, ReplacedFileKeepsItsPermissions) {
    const fs::path archive = make_archive(), target = root_ / "target";
    struct Case {
        const char* name;
        fs::perms perms;
    };
    const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    std::vector<Case> cases = {{"read_only", read_only}};
#ifndef _WIN32
    cases.push_back({"executable", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec});
#endif
    for (const Case& c : cases) {
        fs::remove_all(target);
        write_tree(target, {{"f.txt", "old"}});
        fs::permissions(target / "f.txt", c.perms);
        const fs::perms before = fs::status(target / "f.txt").permissions();
        auto done = sevenz::extract_all(archive, target);
        ASSERT_TRUE(done) << c.name << ": " << sevenz::error_text(done.error());
        EXPECT_EQ(read_tree(target), (Tree{{"empty.txt", ""}, {"f.txt", "from the archive"}})) << c.name;
        EXPECT_EQ(fs::status(target / "f.txt").permissions(), before) << c.name;
        fs::permissions(target / "f.txt", fs::perms::owner_write, fs::perm_options::add);
    }
}

// A copy that fails its check, or whose data ends early, leaves the file in the target as it
// was and no temporary file beside it; into an empty target it leaves no file at all. Random
// data is stored as it is, so each damage reaches the file's own data.
TEST_F(ExtractOverExisting, DamagedCopyLeavesTheOldFileAndNothingElse) {
    const fs::path src = root_ / "src", archive = root_ / "d.7z", target = root_ / "target";
    write_tree(src, {{"f.bin", random_bytes(200'000, 3)}});
    ASSERT_FALSE(pack(archive, inputs_of(src)).error);
    const std::string good = read_file(archive);
    struct Case {
        const char* name;
        std::size_t at;
        std::uint8_t mask;
        const char* says;
    };
    // The data is held in stored chunks of 64 KiB with a 3-byte header each.
    const Case cases[] = {{"flipped_data_byte", 32 + 100'000, 0x40, "CRC"},
                          {"chunk_cut_short", 32 + 2 * (65536 + 3) + 1, 0xFF, ""}};
    for (const Case& c : cases) {
        std::string bytes = good;
        bytes[c.at] = static_cast<char>(bytes[c.at] ^ c.mask);
        write_file(archive, bytes);
        for (const bool empty_target : {false, true}) {
            const std::string what = std::string(c.name) + (empty_target ? ", empty target" : "");
            fs::remove_all(target);
            if (empty_target)
                fs::create_directories(target);
            else
                write_tree(target, {{"f.bin", "the good copy"}, {"other.txt", "other"}});
            const Tree before = read_tree(target);
            auto done = sevenz::extract_all(archive, target);
            ASSERT_FALSE(done) << what;
            EXPECT_NE(sevenz::error_text(done.error()).find(c.says), std::string::npos) << what << ": " << sevenz::error_text(done.error());
            EXPECT_EQ(read_tree(target), before) << what;
        }
    }
}

// Temporary files that a stopped extraction left behind go with the next extraction into
// their folder: only regular files named exactly as the extraction names its own.
TEST_F(ExtractOverExisting, LeftTemporaryFilesAreRemovedAndNothingElse) {
    const fs::path archive = make_archive(), target = root_ / "target";
    const std::string left = ".ostrivo-0123456789abcdef.tmp";
    write_tree(target, {{left, "left by a stopped run"},
                        {"f.txt", "old"},
                        {".ostrivo-0123456789ABCDEF.tmp", "not our spelling"},
                        {".ostrivo-0123456789abcde.tmp", "too short"},
                        {"x.ostrivo-0123456789abcdef.tmp", "longer name"},
                        {".ostrivo-0123456789abcdef.tmp.bak", "longer name"},
                        {".ostrivo-fedcba9876543210.tmp/inside", "a folder of that name"},
                        {"elsewhere/" + left, "in a folder nothing is written to"}});
    Tree want = read_tree(target);
    want.erase(left);
    want["f.txt"] = "from the archive";
    want["empty.txt"] = "";
    auto done = sevenz::extract_all(archive, target);
    ASSERT_TRUE(done) << sevenz::error_text(done.error());
    EXPECT_EQ(read_tree(target), want);
}

}  // namespace
}  // namespace archive_test
