/*
 * Looks entries up in a BaseIndex in two ways, by folder and then name, and by whole key. Both
 * tests index the same sample map; the first expects fixed sizes, the second whatever the map's
 * own find gives, misses included.
 */
#include "backup/base_index.h"

#include <gtest/gtest.h>

namespace {

// All entries share one time, so the size alone tells which entry a lookup returned.
FileMetadata meta(std::uint64_t size) { return FileMetadata{size, file_time_of(1'700'000'000, 0)}; }

// Keys as a sidecar may spell them, written here or on the other system.
FileMap sample() {
    FileMap files;
    files.emplace("a.txt", meta(1));
    files.emplace("docs/b.txt", meta(2));
    files.emplace("docs\\c.txt", meta(3));
    files.emplace("./docs//d.txt", meta(4));
    files.emplace("x/y/z.txt", meta(5));
    // Also the folder of three other keys, so a file and a folder of one name must coexist.
    files.emplace("docs", meta(6));
    return files;
}

TEST(BaseIndex, FolderThenNameFindsWhatTheKeysName) {
    const BaseIndex index(sample());
    struct Case {
        const char* folder;
        const char* name;
        std::optional<std::uint64_t> size;
    };
    // Only the direct parent counts: z.txt is found under x/y, but not under x or y alone.
    for (const Case& c : {Case{"", "a.txt", 1}, Case{"docs", "b.txt", 2}, Case{"docs", "c.txt", 3},
                          Case{"docs", "d.txt", 4}, Case{"x/y", "z.txt", 5}, Case{"x\\y", "z.txt", 5},
                          Case{"", "docs", 6}, Case{"x", "z.txt", std::nullopt}, Case{"docs", "a.txt", std::nullopt},
                          Case{"docs", "b", std::nullopt}, Case{"none", "a.txt", std::nullopt},
                          Case{"y", "z.txt", std::nullopt}}) {
        SCOPED_TRACE(std::string(c.folder) + " | " + c.name);
        const FileMetadata* found = index.find(index.folder(c.folder), c.name);
        // A mismatch ends the test here, so a found entry below guarantees that c.size holds a
        // value.
        ASSERT_EQ(found != nullptr, c.size.has_value());
        if (found) {
            EXPECT_EQ(found->size, *c.size);
        }
    }
}

TEST(BaseIndex, WholeKeysFoundAsTheMapFindsThem) {
    const FileMap map = sample();
    const BaseIndex index(sample());
    for (const char* key : {"a.txt", "./a.txt", "docs/b.txt", "docs\\b.txt", "docs/./c.txt", "docs/d.txt", "x/y/z.txt",
                            "x//y/z.txt", "docs", "docs/", "", "z.txt", "docs/b.txt/", "y/z.txt"}) {
        SCOPED_TRACE(key);
        const auto in_map = map.find(key);
        const FileMetadata* in_index = index.find(key);
        ASSERT_EQ(in_index != nullptr, in_map != map.end());
        if (in_index) {
            EXPECT_EQ(*in_index, in_map->second);
        }
    }
}

}  // namespace
