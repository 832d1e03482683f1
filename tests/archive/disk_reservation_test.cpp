#include "archive/disk_reservation.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <vector>

#include "platform/temp_folder.h"

namespace {

// A declared size far beyond the data: the file holds what was written, and no more than
// a stretch beyond it is set aside on disk.
TEST(DiskReservation, SetsAsideOnlyAStretchAheadOfTheData) {
    test_support::TempFolder folder;
    const auto path = folder.path() / "f.bin";
    auto file = OutputFile::create_new(path);
    ASSERT_TRUE(file);
    const std::vector<std::uint8_t> step(1u << 20, 0x5A);
    sevenz::DiskReservation reservation(*file, 1ull << 30);
    for (int i = 0; i < 8; ++i) {
        reservation.before_writing(step.size());
        ASSERT_TRUE(file->write(step));
    }
    ASSERT_TRUE(file->close());
    EXPECT_EQ(std::filesystem::file_size(path), 8u << 20);
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_LE(static_cast<std::uint64_t>(st.st_blocks) * 512, (8u + 64u + 2u) << 20);
#endif
}

}  // namespace
