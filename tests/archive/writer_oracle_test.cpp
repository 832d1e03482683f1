// Archives of our writer, checked by the real tools: 7zz tests and lists them, 7zz and
// bsdtar extract them to the same bytes and modification times, and so does our reader.
#include <gtest/gtest.h>

#include "archive/reader.h"
#include "archive_fixture.h"
#include "platform/file_info.h"
#include "platform/path_text.h"

namespace archive_test {
namespace {

// The trees are made when their test runs: made with the list of cases, they would be made
// by every test process at its start.
struct TreeCase {
    const char* name;
    std::vector<Node> (*nodes)();
    std::size_t chunk_size = sevenz::WriterOptions{}.chunk_size;
    std::size_t max_archive_size = 0;  // 0: not checked
    unsigned threads = 0;
    // The size the writer is told to expect, in percent of the true one (0: none).
    unsigned hint_percent = 0;
    friend void PrintTo(const TreeCase& c, std::ostream* os) { *os << c.name; }
};

// A modification time with sub-second digits at the archive's 100 ns resolution.
FileTime fixed_mtime(std::size_t i) {
    return FileTime(std::chrono::seconds(1'600'000'000 + 3600 * static_cast<long>(i)) + std::chrono::nanoseconds(123'456'700));
}

class WriterOracle : public ArchiveTest, public testing::WithParamInterface<TreeCase> {
protected:
    // Files only: the archive has no folder entries, so folders appear only above files.
    Tree files_of(const Tree& t) {
        Tree out;
        for (const auto& [k, v] : t)
            if (v != dir) out[k] = v;
        return out;
    }
    void expect_same_files(const fs::path& src, const fs::path& out, bool check_mtime) {
        EXPECT_EQ(files_of(read_tree(out)), files_of(read_tree(src)));
        if (!check_mtime) return;
        for (const auto& in : inputs_of(src)) {
            auto a = stat_path(in.path, false), b = stat_path(out / path_from_text(in.name), false);
            ASSERT_TRUE(a && b) << in.name;
            if (a->size == 0) continue;  // empty files keep the time of their creation
            EXPECT_EQ(a->modified, b->modified) << in.name;
        }
    }
};

TEST_P(WriterOracle, ToolsAndReaderReproduceTheInput) {
    SKIP_WITHOUT_ORACLES();
    const TreeCase& c = GetParam();
    const std::vector<Node> nodes = c.nodes();
    const fs::path src = root_ / "src", archive = root_ / "a.7z";
    write_tree(src, nodes);
    auto inputs = inputs_of(src);
    for (std::size_t i = 0; i < inputs.size(); ++i) ASSERT_TRUE(set_file_times(inputs[i].path, fixed_mtime(i), {}, {}));
    sevenz::WriterOptions options;
    options.chunk_size = c.chunk_size;
    options.threads = c.threads;
    std::uint64_t total = 0;
    for (const auto& in : inputs) total += fs::file_size(in.path);
    const auto result = pack(archive, inputs, options, {}, total * c.hint_percent / 100);
    ASSERT_FALSE(result.error) << sevenz::error_text(*result.error);
    EXPECT_EQ(result.packed.size(), inputs.size());
    if (c.max_archive_size != 0) {
        EXPECT_LT(fs::file_size(archive), c.max_archive_size);
    }

    const CommandResult test = run("7zz t " + quote(archive));
    EXPECT_EQ(test.status, 0) << test.output;
    const CommandResult list = run("7zz l -slt " + quote(archive));
    EXPECT_EQ(list.status, 0) << list.output;
    const bool has_data = std::any_of(nodes.begin(), nodes.end(), [](const Node& n) { return n.content != dir && !n.content.empty(); });
    if (has_data) {
        EXPECT_NE(list.output.find("Method = LZMA2:23"), std::string::npos) << list.output;
        EXPECT_NE(list.output.find("Solid = +"), std::string::npos) << list.output;
    }

    const fs::path by_7zz = root_ / "x7zz", by_bsdtar = root_ / "xbsdtar", by_us = root_ / "xours";
    fs::create_directories(by_7zz);
    fs::create_directories(by_bsdtar);
    fs::create_directories(by_us);
    const CommandResult x = run("7zz x -y -o" + quote(by_7zz) + " " + quote(archive));
    EXPECT_EQ(x.status, 0) << x.output;
    expect_same_files(src, by_7zz, true);
    const CommandResult b = run("bsdtar -xf " + quote(archive) + " -C " + quote(by_bsdtar));
    EXPECT_EQ(b.status, 0) << b.output;
    expect_same_files(src, by_bsdtar, true);
    auto ours = sevenz::extract_all(archive, by_us);
    ASSERT_TRUE(ours) << sevenz::error_text(ours.error());
    expect_same_files(src, by_us, true);

    auto entries = sevenz::list_entries(archive);
    ASSERT_TRUE(entries) << sevenz::error_text(entries.error());
    ASSERT_EQ(entries->size(), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ((*entries)[i].name, inputs[i].name);
        EXPECT_FALSE((*entries)[i].is_dir);
        EXPECT_EQ((*entries)[i].modified, fixed_mtime(i));
    }
}

// Many small files in one block: many entries and streams in the header.
std::vector<Node> small_files() {
    std::vector<Node> nodes;
    for (std::uint32_t i = 0; i < 1500; ++i)
        nodes.push_back({"d" + std::to_string(i % 30) + "/f" + std::to_string(i) + ".txt", text_bytes(20 + i % 700, i)});
    return nodes;
}

std::vector<Node> deep_tree() {
    std::string p;
    for (int i = 0; i < 40; ++i) p += "level" + std::to_string(i) + "/";
    return {{p + "bottom.txt", "deep"}, {"top.txt", "top"}};
}

INSTANTIATE_TEST_SUITE_P(
    Trees, WriterOracle,
    testing::Values(
        TreeCase{"names_and_empty_files",
                 [] {
                     return std::vector<Node>{{"Grüße/Übersicht.txt", "Hallo Welt\n"},
                                              {"日本語/ファイル.txt", text_bytes(5000, 1)},
                                              {"with space/a b c.txt", "spaces"},
                                              {"empty.txt", ""},
                                              {"sub/also empty", ""},
                                              {"only_folder", dir}};
                 }},
        TreeCase{"no_files", [] { return std::vector<Node>{{"just/folders", dir}}; }},
        TreeCase{"deep_nesting", deep_tree},
        TreeCase{"many_small_files", small_files},
        // A small chunk size makes this several chunks and dictionary-reset groups.
        TreeCase{"larger_than_a_chunk",
                 [] {
                     return std::vector<Node>{{"big.txt", text_bytes(900'000, 2)},
                                              {"tail.bin", random_bytes(200'000, 3)}};
                 },
                 128 * 1024},
        // A chunk ending in stored data (a dictionary reset) before one that repeats the
        // text in front of it: the next chunk's history must not reach behind the reset.
        TreeCase{"stored_end_then_repeat",
                 [] {
                     return std::vector<Node>{{"a", text_bytes(768 * 1024, 11) + random_bytes(256 * 1024, 12)},
                                              {"b", text_bytes(768 * 1024, 11)}};
                 },
                 1u << 20},
        // Packed data that repeats after text and other packed data, partly in the next
        // chunk: it must be coded against its first copy (stored chunks that keep the
        // dictionary, coded runs with the bytes before them as history). The other packed
        // file has some slack: the coder that looks back a short way takes it (stored, the
        // archive would not fit the bound).
        TreeCase{"packed_repeat",
                 [] {
                     return std::vector<Node>{{"1_a.bin", random_bytes(300'000, 21)},
                                              {"2_text.txt", text_bytes(200'000, 22)},
                                              {"3_b.bin", packed_bytes(300'000, 23)},
                                              {"4_a_again.bin", random_bytes(300'000, 21)}};
                 },
                 1u << 20, 610'000},
        // Long runs of one byte (a sparse file, a disk image) go through the fast coder,
        // across chunks and dictionary resets, between text that goes through the full one.
        TreeCase{"runs_of_one_byte",
                 [] {
                     return std::vector<Node>{
                         {"disk.img", std::string(1'500'000, '\0') + text_bytes(300'000, 31) + std::string(700'000, '\xFF')},
                         {"after.txt", text_bytes(100'000, 31)}};
                 },
                 1u << 20, 120'000},
        // Whole chunks of one byte, coded by our own coder with its state carried from
        // chunk to chunk, after text, after a run of another byte, across the pieces' resets
        // and into the next file.
        TreeCase{"long_runs_across_chunks",
                 [] {
                     return std::vector<Node>{{"disk.img", text_bytes(100'000, 51) + std::string(1'400'000, '\0') +
                                                               std::string(600'000, '\x7F') + text_bytes(50'000, 52)},
                                              {"sparse.raw", std::string(900'000, '\0')}};
                 },
                 128 * 1024, 90'000},
        // Code beside text in one chunk and across chunks: stretches coded with the light
        // and the full search follow each other in one stream.
        TreeCase{"machine_code_and_text",
                 [] {
                     return std::vector<Node>{{"lib.so", code_like_bytes(1'500'000, 41)},
                                              {"notes.txt", text_bytes(600'000, 42)},
                                              {"prog.exe", code_like_bytes(700'000, 43)}};
                 },
                 1u << 20},
        TreeCase{"incompressible",
                 [] { return std::vector<Node>{{"random.bin", random_bytes(3'000'000, 4)}, {"small.txt", "x"}}; },
                 1u << 20},
        // The last round of chunks shared out among three threads, and a block shorter than
        // a chunk shared between two; then hints that are wrong both ways (files that shrank
        // or grew since they were counted): the chunks follow the data, not the hint.
        TreeCase{"last_round_shared",
                 [] {
                     return std::vector<Node>{{"a.txt", text_bytes(700'000, 61)}, {"b.so", code_like_bytes(500'000, 62)}};
                 },
                 256 * 1024, 0, 3, 100},
        TreeCase{"short_block_shared",
                 [] {
                     return std::vector<Node>{{"a.txt", text_bytes(200'000, 63)}, {"b.so", code_like_bytes(100'000, 64)}};
                 },
                 1u << 20, 0, 2, 100},
        TreeCase{"hint_too_small",
                 [] { return std::vector<Node>{{"a.txt", text_bytes(900'000, 65)}, {"b.txt", "b"}}; },
                 256 * 1024, 0, 2, 40},
        TreeCase{"hint_too_large",
                 [] { return std::vector<Node>{{"a.txt", text_bytes(900'000, 66)}, {"b.txt", "b"}}; },
                 256 * 1024, 0, 2, 300},
        // A hint a few KiB past whole rounds, whose rest the last round takes, and the data
        // going on beyond that round.
        TreeCase{"hint_a_sliver_short",
                 [] { return std::vector<Node>{{"a.txt", text_bytes(1'100'002, 67)}, {"b.txt", "b"}}; },
                 256 * 1024, 0, 2, 96}),
    [](const auto& info) { return std::string(info.param.name); });

// Files of these sizes under a lowered block limit land in these blocks.
struct SplitCase {
    const char* name;
    std::uint64_t limit;
    std::vector<std::size_t> sizes;
    std::vector<int> blocks;  // block of each file, -1 for an empty file
    friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class BlockSplit : public ArchiveTest, public testing::WithParamInterface<SplitCase> {};

TEST_P(BlockSplit, FollowsTheLimit) {
    SKIP_WITHOUT_ORACLES();
    const SplitCase& c = GetParam();
    std::vector<sevenz::PackInput> inputs;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
        const fs::path p = root_ / ("f" + std::to_string(i));
        write_file(p, text_bytes(c.sizes[i], static_cast<std::uint32_t>(i)));
        inputs.push_back({p, "f" + std::to_string(i)});
    }
    sevenz::WriterOptions options;
    options.block_limit = c.limit;
    ASSERT_FALSE(pack(root_ / "a.7z", inputs, options).error);
    const CommandResult list = run("7zz l -slt " + quote(root_ / "a.7z"));
    ASSERT_EQ(list.status, 0) << list.output;
    // Each file's section lists "Block = N" when it has data.
    std::vector<int> blocks;
    std::size_t at = list.output.find("----------");
    while ((at = list.output.find("\nPath = ", at)) != std::string::npos) {
        const std::size_t next = list.output.find("\nPath = ", at + 1);
        const std::string section = list.output.substr(at, next == std::string::npos ? std::string::npos : next - at);
        const std::size_t b = section.find("\nBlock = ");
        const std::string value = b == std::string::npos ? "" : section.substr(b + 9, section.find('\n', b + 1) - b - 9);
        blocks.push_back(value.empty() ? -1 : std::stoi(value));
        at = at + 1;
    }
    EXPECT_EQ(blocks, c.blocks) << list.output;
    EXPECT_EQ(run("7zz t " + quote(root_ / "a.7z")).status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, BlockSplit,
    testing::Values(SplitCase{"fill_then_new_block", 1000, {300, 300, 500, 100}, {0, 0, 1, 1}},
                    SplitCase{"reaching_the_limit_starts_a_block", 1000, {500, 500}, {0, 1}},
                    SplitCase{"large_file_alone", 1000, {100, 1000, 200}, {0, 1, 2}},
                    SplitCase{"large_file_first", 1000, {5000, 10, 20}, {0, 1, 1}},
                    SplitCase{"empty_files_in_no_block", 1000, {0, 600, 0, 600}, {-1, 0, -1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace archive_test
