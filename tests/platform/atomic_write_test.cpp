/*
 * Checks writing a whole file, moving one file over another and flushing a file to disk. Each test
 * works in its own temporary folder, then compares the bytes left there, the names left there or
 * the error returned. The failing calls matter as much as the others: they must report the error
 * and leave existing content alone.
 */
#include "platform/atomic_write.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/temp_folder.h"

namespace {

using test_support::read_bytes;
using test_support::TempFolder;
using test_support::write_bytes;

struct WriteCase {
    const char* name;
    // Content of the target before the write; nullopt means that there is no target yet.
    std::optional<std::string> before;
    std::string bytes;
    friend void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }
};

class AtomicWrite : public testing::TestWithParam<WriteCase> {};

// The target holds exactly the new bytes, and no temporary file is left beside it.
TEST_P(AtomicWrite, TargetHoldsExactlyTheNewBytes) {
    const WriteCase& c = GetParam();
    TempFolder dir;
    const auto target = dir.path() / "config.json";
    if (c.before) write_bytes(target, *c.before);
    const auto written = write_file_atomically(target, c.bytes);
    ASSERT_TRUE(written) << written.error().message();
    // With "new" written over a longer text, an old tail left behind would show here.
    EXPECT_EQ(read_bytes(target), c.bytes);
    EXPECT_EQ(dir.names(), std::set<std::filesystem::path>{"config.json"});
}

// The binary case gives its length, 10, because a plain literal would end at the zero byte. Its
// last letter stands in a literal of its own, or \x1A would take the "e" as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicWrite,
    testing::Values(WriteCase{"new_file", std::nullopt, "{\n  \"a\": 1\n}\n"},
                    WriteCase{"replaces_longer_file", "old content that is longer", "new"},
                    WriteCase{"empty", "something", ""},
                    // No newline translation, no stop at a zero byte.
                    WriteCase{"binary", std::nullopt, std::string("a\nb\r\nc\0d\x1A" "e", 10)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AtomicWriteErrors, MissingFolderIsAnErrorAndCreatesNothing) {
    TempFolder dir;
    const auto written = write_file_atomically(dir.path() / "no_such_folder" / "config.json", "x");
    ASSERT_FALSE(written);
    // The missing parent folder must not be created on the way either.
    EXPECT_TRUE(dir.names().empty());
}

TEST(ReplaceFile, MovesOverAnExistingFile) {
    TempFolder dir;
    write_bytes(dir.path() / "part", "new");
    write_bytes(dir.path() / "final", "old and longer");
    const auto moved = replace_file(dir.path() / "part", dir.path() / "final");
    ASSERT_TRUE(moved) << moved.error().message();
    EXPECT_EQ(read_bytes(dir.path() / "final"), "new");
    EXPECT_EQ(dir.names(), std::set<std::filesystem::path>{"final"});

    // The first move took "part" away, so the same call now has no source. It must fail before it
    // touches "final".
    const auto missing = replace_file(dir.path() / "part", dir.path() / "final");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(read_bytes(dir.path() / "final"), "new");
}

TEST(SyncFile, FlushesExistingFilesOnly) {
    TempFolder dir;
    write_bytes(dir.path() / "data", "bytes");
    const auto synced = sync_file(dir.path() / "data");
    EXPECT_TRUE(synced) << synced.error().message();
    const auto missing = sync_file(dir.path() / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
