// Extraction of some entries: only those are written, blocks without any are not
// decoded, and a block is left after its last selected entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_fixture.h"
#include "archive/reader.h"
#include "archive/restored_name.h"

namespace {

using namespace archive_test;

class PartialExtract : public ArchiveTest {};

TEST_F(PartialExtract, DecodesOnlyUpToTheSelectedFile) {
    // Four blocks of three 100 KB files each.
    std::vector<Node> nodes;
    for (int i = 0; i < 12; ++i) nodes.push_back({"f" + std::to_string(10 + i), text_bytes(100'000, i)});
    write_tree(root_ / "src", nodes);
    sevenz::WriterOptions options;
    options.block_limit = 350'000;
    ASSERT_FALSE(pack(root_ / "a.7z", inputs_of(root_ / "src"), options).error);

    struct Case {
        std::string wanted;
        std::uint64_t max_decoded;
    };
    for (const Case& c : {Case{"f15", 300'000}, Case{"f14", 200'000}, Case{"f13", 100'000}, Case{"f21", 300'000}}) {
        const fs::path out = root_ / ("out_" + c.wanted);
        fs::create_directories(out);
        std::uint64_t decoded = 0, last_done = 0, last_total = 0;
        auto done = sevenz::extract_all(
            root_ / "a.7z", out,
            {.select = [&](std::span<const std::string> parts, bool) { return parts.back() == c.wanted; },
             .on_progress = [&](std::uint64_t d, std::uint64_t t) { last_done = d, last_total = t; },
             .decoded_bytes = &decoded});
        ASSERT_TRUE(done) << done.error();
        EXPECT_EQ(read_tree(out), (Tree{{c.wanted, read_file(root_ / "src" / c.wanted)}}));
        EXPECT_EQ(decoded, c.max_decoded) << c.wanted;
        EXPECT_EQ(last_done, 100'000u);
        EXPECT_EQ(last_total, 100'000u);
    }
}

TEST(RestoredName, GoesBeforeTheLastExtension) {
    struct Case {
        const char* name;
        unsigned round;
        const char* out;
    };
    for (const Case& c : {Case{"report.docx", 1, "report (restored).docx"}, Case{"a.tar.gz", 1, "a.tar (restored).gz"},
                          Case{".bashrc", 1, ".bashrc (restored)"}, Case{"README", 3, "README (restored 3)"}})
        EXPECT_EQ(sevenz::restored_name(c.name, c.round), c.out);
}

}  // namespace
