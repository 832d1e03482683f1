/*
 * Checks what stat_path tells about files, folders and links, and that set_file_times stores times
 * which stat_path then reads back. The second argument of stat_path decides whether a link itself
 * or its target is described. What a file system may lack, such as links or sparse files, skips
 * the test instead of failing it.
 */
#include "platform/file_info.h"

#include <gtest/gtest.h>

#include "platform/temp_folder.h"

namespace {

using namespace std::chrono;
using test_support::TempFolder;
using test_support::write_bytes;

// Counts from 1970, so earlier days are negative: 20 July 1969 is -165 days plus the time of day.
// The sum is in nanoseconds, whose 64-bit count reaches the year 2262, so the table's 2200 still
// fits.
FileTime at(sys_days day, nanoseconds time_of_day) { return FileTime(day.time_since_epoch() + time_of_day); }

TEST(StatPath, DescribesFilesAndFolders) {
    TempFolder dir;
    write_bytes(dir.path() / "five.txt", "12345");
    std::filesystem::create_directory(dir.path() / "sub");

    // Without a link in the path, both ways of asking must give the same answers.
    for (bool follow : {false, true}) {
        const auto file = stat_path(dir.path() / "five.txt", follow);
        ASSERT_TRUE(file) << file.error().message();
        EXPECT_EQ(file->kind, FileKind::regular);
        EXPECT_EQ(file->size, 5u);
        EXPECT_FALSE(file->is_link);

        const auto sub = stat_path(dir.path() / "sub", follow);
        ASSERT_TRUE(sub) << sub.error().message();
        EXPECT_EQ(sub->kind, FileKind::directory);
        EXPECT_FALSE(sub->is_link);

        const auto missing = stat_path(dir.path() / "missing", follow);
        ASSERT_FALSE(missing);
        // std::errc is a portable condition, so the system's own error code matches by meaning and
        // not by number.
        EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    }
}

// The backup's size hint counts what a file keeps, so that a disk image's holes do not
// count as data to code.
TEST(StatPath, SparseFileKeepsLessThanItsSize) {
    TempFolder dir;
    const auto path = dir.path() / "disk.img";
    write_bytes(path, "boot");
    // Grows the file from 4 bytes to 64 MiB without writing data, which lets the file system leave
    // a hole.
    std::filesystem::resize_file(path, 64u << 20);
    const auto info = stat_path(path, false);
    ASSERT_TRUE(info) << info.error().message();
    EXPECT_EQ(info->size, 64u << 20);
    if (!info->allocated) GTEST_SKIP() << "the file system does not say what it keeps";
    // A file system that fills the hole keeps the full size. Past this line less is kept, and 1
    // MiB leaves ample room for the block with the 4 bytes.
    if (*info->allocated >= info->size) GTEST_SKIP() << "no sparse files here";
    EXPECT_LT(*info->allocated, 1u << 20);
}

TEST(StatPath, LinksAreSeenOrFollowed) {
    TempFolder dir;
    write_bytes(dir.path() / "target.txt", "12345");
    std::filesystem::create_directory(dir.path() / "folder");
    std::error_code ec;
    // The first link shows whether this system and user may create links at all; after that, a
    // failure is a real error.
    std::filesystem::create_symlink(dir.path() / "target.txt", dir.path() / "file_link", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    std::filesystem::create_directory_symlink(dir.path() / "folder", dir.path() / "folder_link", ec);
    ASSERT_FALSE(ec) << ec.message();
    std::filesystem::create_symlink(dir.path() / "gone.txt", dir.path() / "dangling", ec);
    ASSERT_FALSE(ec) << ec.message();

    // Unfollowed, the dangling link is described like the others, since its target plays no part.
    for (const char* link : {"file_link", "folder_link", "dangling"}) {
        SCOPED_TRACE(link);
        const auto seen = stat_path(dir.path() / link, false);
        ASSERT_TRUE(seen) << seen.error().message();
        EXPECT_EQ(seen->kind, FileKind::symlink);
        EXPECT_TRUE(seen->is_link);
    }
    const auto file = stat_path(dir.path() / "file_link", true);
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_EQ(file->kind, FileKind::regular);
    EXPECT_EQ(file->size, 5u);
    // Followed, the answer is about the target alone, so nothing in it says that the path was a
    // link.
    EXPECT_FALSE(file->is_link);
    const auto folder = stat_path(dir.path() / "folder_link", true);
    ASSERT_TRUE(folder) << folder.error().message();
    EXPECT_EQ(folder->kind, FileKind::directory);
    // The link exists, but gone.txt was never created, so there is nothing to describe.
    EXPECT_FALSE(stat_path(dir.path() / "dangling", true));
}

struct TimesCase {
    const char* name;
    FileTime modified;
    FileTime accessed;
    friend void PrintTo(const TimesCase& c, std::ostream* os) { *os << c.name; }
};

class FileTimes : public testing::TestWithParam<TimesCase> {};

// Times come back to the 100 ns step, for files and folders alike.
TEST_P(FileTimes, SetTimesReadBackExactly) {
    const TimesCase& c = GetParam();
    TempFolder dir;
    write_bytes(dir.path() / "file.txt", "data");
    std::filesystem::create_directory(dir.path() / "folder");
    for (const char* name : {"file.txt", "folder"}) {
        SCOPED_TRACE(name);
        const auto p = dir.path() / name;
        // Set after the content is written, as a later write would move the modified time on.
        const auto set = set_file_times(p, c.modified, c.accessed, std::nullopt);
        ASSERT_TRUE(set) << set.error().message();
        const auto info = stat_path(p, false);
        ASSERT_TRUE(info) << info.error().message();
        EXPECT_EQ(info->modified, c.modified);
        ASSERT_TRUE(info->accessed);
        EXPECT_EQ(*info->accessed, c.accessed);
    }
}

// Each fraction is a whole number of 100 ns steps, the unit of Windows file times: 123'456'700 ns
// is 1,234,567 of them. A finer value could not come back equal there. The last step before
// midnight on 31 December would land in the next year if it were rounded up.
INSTANTIATE_TEST_SUITE_P(
    Times, FileTimes,
    testing::Values(
        TimesCase{"recent_with_fraction", at(sys_days{2021y / 3 / 4}, 5h + 6min + 7s + 123'456'700ns),
                  at(sys_days{2022y / 12 / 31}, 23h + 59min + 59s + 999'999'900ns)},
        TimesCase{"whole_seconds", at(sys_days{2000y / 1 / 1}, 0s), at(sys_days{2000y / 1 / 2}, 0s)},
        TimesCase{"before_1970", at(sys_days{1969y / 7 / 20}, 20h + 17min + 40s + 100ns),
                  at(sys_days{1950y / 6 / 1}, 12h + 300ns)},
        TimesCase{"far_future", at(sys_days{2200y / 2 / 28}, 1s + 500ns), at(sys_days{2100y / 1 / 1}, 0s)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileTimes, AbsentAccessTimeIsLeftAlone) {
    TempFolder dir;
    const auto p = dir.path() / "file.txt";
    write_bytes(p, "data");
    const FileTime first = at(sys_days{2020y / 5 / 5}, 1h + 100ns);
    const FileTime second = at(sys_days{2023y / 8 / 9}, 2h + 200ns);
    ASSERT_TRUE(set_file_times(p, first, first, std::nullopt));
    // The two times differ, so an access time overwritten with the new modified time, or with the
    // present, would show below. The test does not read the file's content in between, since a
    // read could move the access time.
    ASSERT_TRUE(set_file_times(p, second, std::nullopt, std::nullopt));
    const auto info = stat_path(p, false);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->modified, second);
    ASSERT_TRUE(info->accessed);
    EXPECT_EQ(*info->accessed, first);
}

TEST(FileTimes, MissingFileIsAnError) {
    TempFolder dir;
    const auto set = set_file_times(dir.path() / "missing", FileTime{}, std::nullopt, std::nullopt);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
