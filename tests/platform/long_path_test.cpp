// Paths far beyond the 260 characters of Windows' MAX_PATH work with every file service.
#include <gtest/gtest.h>

#include "platform/atomic_write.h"
#include "platform/file_info.h"
#include "platform/path_text.h"
#include "platform/temp_folder.h"

namespace {

using test_support::long_capable;
using test_support::read_bytes;
using test_support::TempFolder;

TEST(LongPaths, AllFileServicesWork) {
    TempFolder dir;
    std::filesystem::path deep = dir.path();
    // Six names of 50 characters with their separators add 306 characters to the temporary path,
    // while each single name stays below the usual limit of 255.
    for (int i = 0; i < 6; ++i) deep /= std::string(50, static_cast<char>('a' + i));
    std::filesystem::create_directories(long_capable(deep));
    const auto file = deep / path_from_text("f\xC3\xBC" "r-den-bericht.txt");
    const auto part = deep / "part";
    ASSERT_GT(file.native().size(), 300u);

    ASSERT_TRUE(write_file_atomically(file, "first"));
    ASSERT_TRUE(write_file_atomically(part, "second"));
    EXPECT_TRUE(sync_file(part));
    // The target exists already with other content, so this covers replacing a file, not just
    // renaming to a free name.
    ASSERT_TRUE(replace_file(part, file));
    EXPECT_EQ(read_bytes(file), "second");

    // 4,200 ns are 42 steps of 100 ns, the resolution of NTFS times, so the exact comparison below
    // can hold on Windows too.
    const FileTime when(std::chrono::sys_days{std::chrono::year{2019} / 10 / 11}.time_since_epoch() +
                        std::chrono::nanoseconds(4'200));
    ASSERT_TRUE(set_file_times(file, when, when, when));
    const auto info = stat_path(file, false);
    ASSERT_TRUE(info) << info.error().message();
    EXPECT_EQ(info->kind, FileKind::regular);
    EXPECT_EQ(info->size, 6u);
    EXPECT_EQ(info->modified, when);
    const auto folder = stat_path(deep, true);
    ASSERT_TRUE(folder) << folder.error().message();
    EXPECT_EQ(folder->kind, FileKind::directory);
}

}  // namespace
