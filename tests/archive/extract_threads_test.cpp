// Extraction of many files with several writing threads: each file whole, with its time,
// put in place in archive order; a damaged file stops the extraction where it stands.
#include <gtest/gtest.h>

#include <algorithm>

#include "archive/reader.h"
#include "archive_fixture.h"
#include "platform/file_info.h"
#include "platform/path_text.h"

namespace archive_test {
namespace {

constexpr std::size_t kib = 1024, mib = 1024 * kib;

FileTime mtime_of(std::size_t i) {
    return FileTime(std::chrono::seconds(1'500'000'000 + 61 * static_cast<long>(i)) + std::chrono::nanoseconds(4'200));
}

// A stored name as the tree read back spells it (Windows names are stored with '\\').
std::string slashed(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

bool is_temporary(const fs::path& p) { return p.filename().string().starts_with(".ostrivo-"); }

class ExtractOnThreads : public ArchiveTest {
protected:
    // Files of mixed sizes in a few folders, among them empty ones and some larger than a
    // writing thread takes; random data so that a flipped byte stays inside its file.
    std::vector<sevenz::PackInput> make_source() {
        std::vector<Node> nodes;
        for (std::size_t i = 0; i < 400; ++i) {
            const std::size_t size = i % 130 == 7 ? 5 * mib + i : i % 9 == 0 ? 0 : (i * 997) % (40 * kib) + 1;
            nodes.push_back({"d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".bin",
                             random_bytes(size, static_cast<std::uint32_t>(i))});
        }
        write_tree(src_, nodes);
        auto inputs = inputs_of(src_);
        for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_TRUE(set_file_times(inputs[i].path, mtime_of(i), {}, {}));
        EXPECT_FALSE(pack(archive_, inputs).error);
        return inputs;
    }

    Tree files_of(const fs::path& root) {
        Tree out;
        for (const auto& [k, v] : read_tree(root))
            if (v != dir) out[k] = v;
        return out;
    }

    std::vector<fs::path> temporaries(const fs::path& root) {
        std::vector<fs::path> out;
        for (const auto& item : fs::recursive_directory_iterator(root))
            if (is_temporary(item.path())) out.push_back(item.path());
        return out;
    }

    // Runs check into an empty target, fresh and over existing files, on one and on four
    // threads; what names the case.
    template <typename Check>
    void for_each_case(Check check) {
        for (const bool over_existing : {false, true}) {
            for (const unsigned threads : {1u, 4u}) {
                const std::string what = std::string(over_existing ? "over existing" : "fresh") + ", threads " +
                                         std::to_string(threads);
                fs::remove_all(out_);
                fs::create_directories(out_);
                check(over_existing, threads, what);
            }
        }
    }

    void SetUp() override {
        ArchiveTest::SetUp();
        src_ = root_ / "src";
        archive_ = root_ / "a.7z";
        out_ = root_ / "out";
    }

    fs::path src_, archive_, out_;
};

// Into a fresh target and over a target holding other versions of every file (the
// temporary name and rename), on one and on several threads.
TEST_F(ExtractOnThreads, WritesEveryFileWholeWithItsTime) {
    const auto inputs = make_source();
    const Tree want = files_of(src_);
    for_each_case([&](bool over_existing, unsigned threads, const std::string& what) {
        if (over_existing)
            for (const auto& [name, content] : want) write_file(out_ / path_from_text(name), "old " + name);
        auto done = sevenz::extract_all(archive_, out_, {.threads = threads});
        ASSERT_TRUE(done) << what << ": " << sevenz::error_text(done.error());
        EXPECT_EQ(files_of(out_), want) << what;
        EXPECT_TRUE(temporaries(out_).empty()) << what;
        for (const auto& in : inputs) {
            auto got = stat_path(out_ / path_from_text(in.name), false);
            ASSERT_TRUE(got) << in.name;
            if (got->size == 0) continue;  // empty files keep the time of their creation
            EXPECT_EQ(got->modified, stat_path(in.path, false)->modified) << what << ": " << in.name;
        }
    });
}

// Two damaged files among many: the error names the first in archive order, every file
// before it is in place, and from it on the target holds what it held before, with no
// temporary file anywhere.
TEST_F(ExtractOnThreads, FirstDamagedFileInArchiveOrderEndsTheExtraction) {
    const auto inputs = make_source();
    std::string bytes = read_file(archive_);
    // Each file's random bytes are stored as they are: find two small ones and flip a byte.
    std::vector<std::size_t> damaged;
    for (std::size_t i = 120; i < inputs.size() && damaged.size() < 2; i += 40) {
        const std::string content = read_file(inputs[i].path);
        if (content.size() < 200 || content.size() > 4 * mib) continue;
        const std::size_t at = bytes.find(content.substr(0, 100));
        if (at == std::string::npos) continue;
        bytes[at + 50] = static_cast<char>(bytes[at + 50] ^ 0x20);
        damaged.push_back(i);
    }
    ASSERT_EQ(damaged.size(), 2u);
    write_file(archive_, bytes);
    auto entries = sevenz::list_entries(archive_);
    ASSERT_TRUE(entries);
    const std::string first = inputs[damaged[0]].name;

    for_each_case([&](bool over_existing, unsigned threads, const std::string& what) {
        Tree want;
        if (over_existing)
            for (const auto& in : inputs) {
                write_file(out_ / path_from_text(in.name), "old");
                want[slashed(in.name)] = "old";
            }
        for (const auto& e : *entries) {
            if (e.name == first) break;
            want[slashed(e.name)] = read_file(src_ / path_from_text(e.name));
        }
        auto done = sevenz::extract_all(archive_, out_, {.threads = threads});
        ASSERT_FALSE(done) << what;
        EXPECT_EQ(sevenz::error_text(done.error()), "CRC error in " + first + " (damaged archive)") << what;
        EXPECT_EQ(files_of(out_), want) << what;
        EXPECT_TRUE(temporaries(out_).empty()) << what;
    });
}

// One archive holding a name twice, and a file whose name later becomes a folder: the later
// entry wins, even while the earlier one is still being written.
TEST_F(ExtractOnThreads, LaterEntryOfTheSameNameWins) {
    write_tree(src_, {{"one", "first"}, {"two", "second"}, {"three/inner", "third"}});
    std::vector<sevenz::PackInput> inputs;
    for (int round = 0; round < 50; ++round) {
        inputs.push_back({src_ / "one", "same.txt"});
        inputs.push_back({src_ / "two", "same.txt"});
    }
    inputs.push_back({src_ / "one", "x"});
    inputs.push_back({src_ / "three/inner", "x/inner"});
    ASSERT_FALSE(pack(archive_, inputs).error);
    fs::create_directories(out_);
    auto done = sevenz::extract_all(archive_, out_, {.threads = 4});
    ASSERT_TRUE(done) << sevenz::error_text(done.error());
    EXPECT_EQ(read_tree(out_), (Tree{{"same.txt", "second"}, {"x", dir}, {"x/inner", "third"}}));
}

}  // namespace
}  // namespace archive_test
