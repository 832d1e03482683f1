// Extraction of some entries: only those are written, blocks without any are not
// decoded, and a block is left after its last selected entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_fixture.h"
#include "archive/format.h"
#include "archive/lzma2_chunk.h"
#include "archive/reader.h"
#include "archive/restored_name.h"

namespace {

using namespace archive_test;

class PartialExtract : public ArchiveTest {
protected:
    // Extracts the entries of a.7z named in wanted into a folder of their own; where that
    // succeeds, the folder holds exactly those files as the source has them.
    std::expected<void, sevenz::ArchiveError> extract_some(const std::string& label, const std::set<std::string>& wanted,
                                                           std::uint64_t* decoded) {
        const fs::path out = root_ / ("out_" + label);
        fs::create_directories(out);
        auto done = sevenz::extract_all(
            root_ / "a.7z", out,
            {.threads = 4,
             .select = [&](std::span<const std::string> parts, bool) { return wanted.contains(parts.back()); },
             .decoded_bytes = decoded});
        if (done) {
            Tree want;
            for (const auto& name : wanted) want[name] = read_file(root_ / "src" / name);
            EXPECT_EQ(read_tree(out), want) << label;
        }
        fs::remove_all(out);
        return done;
    }

    // Packs src into a.7z in pieces of about 2 MiB; the archive's bytes.
    std::string pack_in_small_pieces() {
        sevenz::WriterOptions writer;
        writer.chunk_size = 1u << 20;
        writer.chunks_per_group = 2;
        EXPECT_FALSE(pack(root_ / "a.7z", inputs_of(root_ / "src"), writer).error);
        return read_file(root_ / "a.7z");
    }
};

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
        ASSERT_TRUE(done) << sevenz::error_text(done.error());
        EXPECT_EQ(read_tree(out), (Tree{{c.wanted, read_file(root_ / "src" / c.wanted)}}));
        EXPECT_EQ(decoded, c.max_decoded) << c.wanted;
        EXPECT_EQ(last_done, 100'000u);
        EXPECT_EQ(last_total, 100'000u);
    }
}

// Stretches of one LZMA2 stream between dictionary resets: where they lie in the archive
// and which decoded bytes they hold.
struct Piece {
    std::size_t packed_from, packed_to;
    std::uint64_t from, to;
};

std::vector<Piece> pieces_of(const std::string& archive, std::size_t at) {
    std::vector<Piece> pieces;
    std::uint64_t unpacked = 0;
    while (at < archive.size()) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(archive.data()) + at;
        const auto size = sevenz::lzma2::header_size(bytes[0]);
        if (!size) break;
        const auto chunk = *sevenz::lzma2::parse_header(std::span(bytes, *size));
        if (chunk.is_end()) break;
        if (sevenz::lzma2::resets_dictionary(chunk.control) || pieces.empty()) pieces.push_back({at, at, unpacked, unpacked});
        at += chunk.header_size + chunk.payload_size;
        unpacked += chunk.unpacked_size;
        pieces.back().packed_to = at;
        pieces.back().to = unpacked;
    }
    return pieces;
}

// A block large enough to decode on several threads: the pieces wholly before a selected
// file are passed over undecoded, so neither their cost nor their damage reaches it.
TEST_F(PartialExtract, PassesOverWholePiecesOfALargeBlock) {
    constexpr std::size_t file_size = 2'500'000, files = 8;
    std::vector<Node> nodes;
    for (std::size_t i = 0; i < files; ++i)
        nodes.push_back({"f" + std::to_string(10 + i), text_bytes(file_size, static_cast<std::uint32_t>(i))});
    write_tree(root_ / "src", nodes);
    const std::string good = pack_in_small_pieces();
    const std::vector<Piece> pieces = pieces_of(good, 32);
    ASSERT_GE(pieces.size(), 4u);
    ASSERT_EQ(pieces.back().to, file_size * files);
    const auto piece_at = [&](std::uint64_t offset) {
        return static_cast<std::size_t>(std::find_if(pieces.begin(), pieces.end(), [&](const Piece& p) {
                                            return offset < p.to;
                                        }) - pieces.begin());
    };
    // Only the piece holding a file's start is decoded up to it.
    for (std::size_t index : {std::size_t{0}, std::size_t{4}, files - 1}) {
        const std::string name = "f" + std::to_string(10 + index);
        const std::uint64_t start = index * file_size;
        std::uint64_t decoded = 0;
        const auto done = extract_some(name, {name}, &decoded);
        ASSERT_TRUE(done) << name << ": " << sevenz::error_text(done.error());
        EXPECT_EQ(decoded, file_size + start - pieces[piece_at(start)].from) << name;
    }

    // Damage matters only where the selected file's data is decoded: a piece passed over
    // before anything was decoded, one dropped while in flight behind an earlier selected
    // file, and the piece holding the file itself.
    const std::size_t target = 4, target_start = target * file_size;
    const std::size_t before = piece_at(target_start) - 1;
    ASSERT_LT(pieces[before].to, target_start);
    ASSERT_GT(pieces[before].from, file_size);  // wholly behind f10, so in flight once f10 is read
    struct Case {
        const char* label;
        std::set<std::string> wanted;
        std::size_t damaged_piece;
        bool fails;
    };
    const Case cases[] = {{"first_piece", {"f14"}, 0, false},
                          {"in_flight", {"f10", "f14"}, before, false},
                          {"holding_it", {"f14"}, piece_at(target_start + file_size / 2), true}};
    for (const Case& c : cases) {
        const Piece& p = pieces[c.damaged_piece];
        std::string bytes = good;
        const std::size_t at = (p.packed_from + p.packed_to) / 2;
        bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
        write_file(root_ / "a.7z", bytes);
        const auto done = extract_some(c.label, c.wanted, nullptr);
        EXPECT_EQ(!done, c.fails) << c.label << ": " << (done ? "" : sevenz::error_text(done.error()));
    }
}

// A piece of nothing but one byte may outgrow what the reader decodes on a thread: it is
// decoded as a stream of its own, in its place among the pieces around it, and passed over
// undecoded like any other piece.
TEST_F(PartialExtract, StreamsAnOverlongPieceOfOneByteInItsPlace) {
    constexpr std::size_t text_size = 2'500'000, run_size = sevenz::max_parallel_piece + (6u << 20);
    write_tree(root_ / "src", {{"a", text_bytes(text_size, 1)}, {"b", std::string(run_size, '\0')}, {"c", text_bytes(text_size, 2)}});
    const std::string good = pack_in_small_pieces();
    const std::vector<Piece> pieces = pieces_of(good, 32);
    const auto run = std::find_if(pieces.begin(), pieces.end(), [](const Piece& p) { return p.to - p.from > sevenz::max_parallel_piece; });
    ASSERT_NE(run, pieces.end());
    ASSERT_GE(run - pieces.begin(), 1) << "a piece before the run";
    ASSERT_GE(pieces.end() - run, 2) << "a piece after it";

    std::uint64_t decoded = 0;
    auto done = extract_some("all", {"a", "b", "c"}, &decoded);
    ASSERT_TRUE(done) << sevenz::error_text(done.error());
    EXPECT_EQ(decoded, 2 * text_size + run_size);
    // The file after the run: the run goes undecoded.
    decoded = 0;
    done = extract_some("after", {"c"}, &decoded);
    ASSERT_TRUE(done) << sevenz::error_text(done.error());
    EXPECT_LT(decoded, text_size + sevenz::max_parallel_piece);

    // Damage in the run: a restore that passes over it never sees it, one that reads it fails.
    std::string bytes = good;
    const std::size_t at = (run->packed_from + run->packed_to) / 2;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
    write_file(root_ / "a.7z", bytes);
    EXPECT_TRUE(extract_some("damaged_after", {"c"}, nullptr));
    EXPECT_FALSE(extract_some("damaged_run", {"b"}, nullptr));
    EXPECT_FALSE(extract_some("damaged_all", {"a", "b", "c"}, nullptr));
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
