// Our reader on archives written by 7zz in its various forms, and on damaged or hostile
// archives.
#include <gtest/gtest.h>

#include <lzma.h>

#include <algorithm>

#include "archive/byte_io.h"
#include "archive/format.h"
#include "archive/header_build.h"
#include "archive/reader.h"
#include "archive_fixture.h"
#include "support/tree.h"

namespace archive_test {
namespace {

// Each node covers a form that the archive holds differently: text that shrinks, random bytes that
// do not, an empty file, an empty folder, a nested path and a name outside ASCII. The seeds are
// fixed, so every run packs the same bytes.
std::vector<Node> sample_tree() {
    return {{"docs/readme.txt", text_bytes(300'000, 7)},
            {"docs/empty.txt", ""},
            {"empty folder", dir},
            {"nested/a/b/c.bin", random_bytes(100'000, 8)},
            {"Grüße 日本.txt", "umlaut and CJK\n"},
            {"big/text.txt", text_bytes(3'000'000, 9)}};
}

// Extracts archive into a fresh out on each thread count; out must match src each time.
void expect_extracts_to_source(const fs::path& archive, const fs::path& out, const fs::path& src,
                               std::initializer_list<unsigned> thread_counts) {
    // The folder is emptied on each round, since files left by the round before would hide a file
    // that this one failed to write. A failed ASSERT here leaves only this helper, so the calling
    // test goes on after it.
    for (unsigned threads : thread_counts) {
        fs::remove_all(out);
        fs::create_directories(out);
        auto done = sevenz::extract_all(archive, out, {.threads = threads});
        ASSERT_TRUE(done) << sevenz::error_text(done.error());
        EXPECT_EQ(read_tree(out), read_tree(src)) << "threads " << threads;
    }
}

struct SevenZipCase {
    const char* name;
    const char* switches;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its
    // raw bytes.
    friend void PrintTo(const SevenZipCase& c, std::ostream* os) { *os << c.name; }
};

class ReadsSevenZip : public ArchiveTest, public testing::WithParamInterface<SevenZipCase> {};

TEST_P(ReadsSevenZip, ExtractsTheSameTree) {
    SKIP_WITHOUT_ORACLES();
    const fs::path src = root_ / "src", archive = root_ / "z.7z", out = root_ / "out";
    auto nodes = sample_tree();
    // An executable, so that 7zz's filter choice comes into play.
    nodes.push_back({"bin/tool", read_file("/bin/ls")});
    write_tree(src, nodes);
    // The switches go in unquoted, so one string can carry several of them and the empty one
    // leaves 7zz at its defaults. Packing "." keeps the entry names relative to src, which the
    // tree comparison needs.
    const CommandResult made = run(test_command::in_folder(src) + "7zz a -t7z " + GetParam().switches + " " + quote(archive) + " .");
    ASSERT_EQ(made.status, 0) << made.output;
    expect_extracts_to_source(archive, out, src, {1u, 4u});
}

// The last argument turns each case's name into the test's suffix. GoogleTest takes only letters,
// digits and underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReadsSevenZip,
    testing::Values(SevenZipCase{"lzma2_multithreaded", "-m0=lzma2:d=1m:c=1m -mmt=4"},
                    SevenZipCase{"lzma", "-m0=lzma -mmt=1"},
                    SevenZipCase{"copy", "-mx0"},
                    SevenZipCase{"not_solid", "-ms=off"},
                    SevenZipCase{"bcj_forced", "-mf=BCJ -m0=lzma2"},
                    SevenZipCase{"bcj_with_copy", "-mf=BCJ -m0=copy"},
                    SevenZipCase{"default_level", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ArchiveTest, RefusesUnsupportedMethodsByName) {
    SKIP_WITHOUT_ORACLES();
    const fs::path src = root_ / "src";
    write_tree(src, {{"a.txt", text_bytes(10'000, 1)}});
    struct Case {
        const char* switches;
        const char* named;
    };
    for (const Case& c : {Case{"-m0=bzip2", "BZip2"}, Case{"-m0=ppmd", "PPMD"}, Case{"-pSecret", "7zAES"}}) {
        // The method name also names the archive and the output folder, so each case gets its own.
        // 7zz's "a" command adds to an archive that already exists, so a shared path would mix the
        // methods of earlier cases into later ones.
        const fs::path archive = root_ / (std::string(c.named) + ".7z");
        ASSERT_EQ(run(test_command::in_folder(src) + "7zz a -t7z " + c.switches + " " + quote(archive) + " .").status, 0);
        const fs::path out = root_ / (std::string("out_") + c.named);
        fs::create_directories(out);
        auto done = sevenz::extract_all(archive, out);
        ASSERT_FALSE(done) << c.switches;
        EXPECT_NE(sevenz::error_text(done.error()).find(c.named), std::string::npos) << sevenz::error_text(done.error());
        // The refusal has to come before the first file is created, not when the decoder meets the
        // data.
        EXPECT_TRUE(read_tree(out).empty());
    }
}

TEST_F(ArchiveTest, RefusesLinksStoredInTheArchive) {
    SKIP_WITHOUT_ORACLES();
    const fs::path src = root_ / "src", archive = root_ / "l.7z", out = root_ / "out";
    write_tree(src, {{"a.txt", "a"}});
    // With -snl 7zz stores the link itself rather than the content of the file it points to, so
    // the archive holds a real link entry.
    fs::create_symlink("/etc/passwd", src / "link");
    ASSERT_EQ(run(test_command::in_folder(src) + "7zz a -snl " + quote(archive) + " .").status, 0);
    fs::create_directories(out);
    auto done = sevenz::extract_all(archive, out);
    ASSERT_FALSE(done);
    EXPECT_NE(sevenz::error_text(done.error()).find("link"), std::string::npos) << sevenz::error_text(done.error());
    // The ordinary a.txt must be missing too: one link refuses the whole archive, not just its own
    // entry.
    EXPECT_TRUE(read_tree(out).empty());
}

// Damaged archives: each fails with a clear error, writes nothing outside the target,
// and does not crash.
class DamagedArchive : public ArchiveTest {
protected:
    fs::path make(const std::vector<Node>& nodes) {
        const fs::path src = root_ / "src", archive = root_ / "a.7z";
        write_tree(src, nodes);
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that
        // returns void. If packing fails, the path is still returned and the test is marked as
        // failed.
        EXPECT_FALSE(pack(archive, inputs_of(src)).error);
        return archive;
    }
    // Gives the error text of an extraction that is expected to fail. Should it succeed, the
    // EXPECT marks the test as failed and the empty string makes a search for any real text fail
    // as well. The output folder stays in place, so a test can look at what was written.
    std::string extract_error(const fs::path& archive) {
        const fs::path out = root_ / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        auto done = sevenz::extract_all(archive, out);
        EXPECT_FALSE(done);
        return done ? std::string() : sevenz::error_text(done.error());
    }
    // Rewrites the start header for a new next-header position and size.
    static void fix_start_header(std::string& bytes, std::uint64_t offset, std::uint64_t size) {
        const auto& h = reinterpret_cast<const std::uint8_t*>(bytes.data());
        // Offsets of the next header count from the end of the 32-byte start header, hence the 32
        // added here. The caller must keep 32 + offset + size within bytes. With a matching CRC
        // the reader gets past the checksum and has to judge the header's content itself.
        const std::uint32_t crc = lzma_crc32(h + 32 + offset, size, 0);
        const auto start = sevenz::build_start_header(offset, size, crc);
        // Exactly 32 bytes replace 32, so everything after the start header keeps its position.
        bytes.replace(0, 32, reinterpret_cast<const char*>(start.data()), 32);
    }
};

TEST_F(DamagedArchive, FlippedByteInStoredDataIsACrcError) {
    // Random data is kept as stored chunks, so the flipped byte reaches the CRC check.
    const fs::path archive = make({{"r.bin", random_bytes(200'000, 1)}});
    std::string bytes = read_file(archive);
    // Packed data begins at byte 32. The first stored chunk has a 3-byte header, so this changes
    // byte 4997 of its payload and leaves the chunk structure whole.
    bytes[32 + 5000] ^= 0x40;
    write_file(archive, bytes);
    EXPECT_NE(extract_error(archive).find("CRC"), std::string::npos);
}

TEST_F(DamagedArchive, FlippedByteInCompressedDataFails) {
    const fs::path archive = make({{"t.txt", text_bytes(500'000, 1)}});
    std::string bytes = read_file(archive);
    bytes[32 + 2000] ^= 0x01;
    write_file(archive, bytes);
    // A changed bit in coded data may break the decoding or merely give wrong bytes for the CRC to
    // catch, so no particular message is asked for.
    EXPECT_FALSE(extract_error(archive).empty());
}

TEST_F(DamagedArchive, TruncatedFileAndBadHeaders) {
    const fs::path archive = make({{"t.txt", text_bytes(500'000, 1)}, {"u.txt", "u"}});
    const std::string good = read_file(archive);
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    std::string garbage_header = good;
    // The coded header sits at the end: overwrite it and make the start header agree.
    const std::uint64_t next_offset = good.size() - 32 - 100, next_size = 100;
    // A fixed pattern, cut to one byte each: 11, 48, 85 and so on, with i = 7 giving 270, stored
    // as 14. Being repeatable, it meets the same parser error on every run.
    for (std::size_t i = 0; i < next_size; ++i) garbage_header[32 + next_offset + i] = static_cast<char>(i * 37 + 11);
    fix_start_header(garbage_header, next_offset, next_size);
    std::string bad_start = good;
    // Byte 20 is the low byte of the next header's size, which the start header's own CRC covers.
    // The signature stays intact, so the reader must report the checksum and not a foreign file.
    bad_start[20] ^= 0x01;
    // Half the file still has a whole start header, but the header it points to lies past the end.
    // Twenty bytes do not even hold the start header. The foreign text is 36 bytes, longer than a
    // start header, so its length alone does not give it away.
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() / 2), "truncated"},
        {"cut_in_start_header", good.substr(0, 20), "not a 7z archive"},
        {"garbage_header", garbage_header, "header"},
        {"start_header_crc", bad_start, "CRC"},
        {"not_an_archive", "PK\x03\x04 this is something else entirely", "not a 7z archive"},
    };
    for (const Case& c : cases) {
        write_file(archive, c.bytes);
        const std::string error = extract_error(archive);
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        // Listing needs only the headers, and all five cases damage those or cut them off, so it
        // must fail without any data being decoded.
        EXPECT_FALSE(sevenz::list_entries(archive)) << c.name;
    }
}

// A block of 16 MiB or more decodes on several threads, piece by piece between dictionary
// resets: stored pieces, coded pieces and files that span pieces, intact and damaged deep
// inside the stream.
TEST_F(DamagedArchive, LargeBlockDecodesInPiecesOnSeveralThreads) {
    const fs::path src = root_ / "src", archive = root_ / "big.7z", out = root_ / "out";
    constexpr std::size_t mib = 1u << 20;
    write_tree(src, {{"a/noise.bin", random_bytes(9 * mib, 2)},
                     {"a/text.txt", text_bytes(3 * mib + 777, 3)},
                     {"b/noise.bin", random_bytes(6 * mib, 4)},
                     {"b/small.txt", "small"}});
    // The files add up to a little over 18 MiB, which puts their block above the 16 MiB bound. The
    // small chunk size splits it into many pieces.
    sevenz::WriterOptions options;
    options.chunk_size = mib;
    ASSERT_FALSE(pack(archive, inputs_of(src), options).error);
    const std::string good = read_file(archive);
    expect_extracts_to_source(archive, out, src, {1u, 3u});
    // The noise is stored as 64 KiB chunks with 3-byte headers; the text follows it.
    constexpr std::size_t stored_chunk = 65536 + 3;
    struct Case {
        const char* name;
        std::size_t at;
        std::uint8_t mask;
        const char* says;
    };
    // 9 MiB of noise make 144 stored chunks, so 144 * stored_chunk is where the coded text starts.
    // Offset 100 * stored_chunk + 10 is payload byte 7 of a chunk, which only the CRC can notice.
    // At 70 * stored_chunk sits a control byte, 1 or 2 for stored data; the mask makes it 0x41 or
    // 0x42, values LZMA2 does not allow.
    const Case cases[] = {{"stored_byte", 32 + 100 * stored_chunk + 10, 0x40, "CRC"},
                          {"chunk_header", 32 + 70 * stored_chunk, 0x40, "LZMA2"},
                          {"coded_byte", 32 + 144 * stored_chunk + 5000, 0x01, ""}};
    for (const Case& c : cases) {
        std::string bytes = good;
        bytes[c.at] = static_cast<char>(bytes[c.at] ^ c.mask);
        write_file(archive, bytes);
        const std::string error = extract_error(archive);
        // An empty text is found in any string, so for coded_byte the check that matters is the
        // one inside extract_error.
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
}

// A plain header whose counts promise far more than the file holds.
TEST_F(DamagedArchive, HugeCountsAreRefusedBeforeAllocating) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> header;
    };
    // The header is well formed up to its count of 2^50 files, in a file of a few dozen bytes.
    sevenz::ByteWriter many_files;
    many_files.u8(sevenz::nid::header);
    many_files.u8(sevenz::nid::files_info);
    many_files.number(1ull << 50);
    many_files.u8(sevenz::nid::end);
    // One ordinary pack stream of 10 bytes comes first, so that the parser reaches the folder
    // count. The header stops right after that count.
    sevenz::ByteWriter many_folders;
    for (std::uint8_t b : {sevenz::nid::header, sevenz::nid::main_streams_info, sevenz::nid::pack_info}) many_folders.u8(b);
    many_folders.number(0);
    many_folders.number(1);
    many_folders.u8(sevenz::nid::size);
    many_folders.number(10);
    many_folders.u8(sevenz::nid::end);
    many_folders.u8(sevenz::nid::unpack_info);
    many_folders.u8(sevenz::nid::folder);
    many_folders.number(1ull << 40);
    // The three end marks close the pack info, the streams info and the header, so the structure
    // is complete and only the size of 2^60 is wrong.
    sevenz::ByteWriter huge_pack;
    for (std::uint8_t b : {sevenz::nid::header, sevenz::nid::main_streams_info, sevenz::nid::pack_info}) huge_pack.u8(b);
    huge_pack.number(0);
    huge_pack.number(1);
    huge_pack.u8(sevenz::nid::size);
    huge_pack.number(1ull << 60);
    huge_pack.u8(sevenz::nid::end);
    huge_pack.u8(sevenz::nid::end);
    huge_pack.u8(sevenz::nid::end);
    sevenz::ByteWriter many_streams;
    for (std::uint8_t b : {sevenz::nid::header, sevenz::nid::main_streams_info, sevenz::nid::substreams_info,
                           sevenz::nid::num_unpack_stream})
        many_streams.u8(b);
    many_streams.number(1ull << 45);
    const Case cases[] = {{"files", many_files.bytes()},
                          {"folders", many_folders.bytes()},
                          {"pack_size", huge_pack.bytes()},
                          {"streams", many_streams.bytes()}};
    for (const Case& c : cases) {
        std::string bytes(32, '\0');
        bytes.append(reinterpret_cast<const char*>(c.header.data()), c.header.size());
        // The header follows the start header directly, with no packed data between them, so its
        // offset is 0. The 32 zero bytes are just room for the start header written here.
        fix_start_header(bytes, 0, c.header.size());
        const fs::path archive = root_ / (std::string(c.name) + ".7z");
        write_file(archive, bytes);
        EXPECT_FALSE(sevenz::list_entries(archive)) << c.name;
        EXPECT_FALSE(extract_error(archive).empty()) << c.name;
    }
}

// A NUL inside a name would read as the end of that name and shift every name after it
// onto the wrong entry; an unpaired surrogate is no text at all. Both are refused whole.
TEST_F(DamagedArchive, NamesWithANulOrUnpairedSurrogateAreRefused) {
    // U+2603 stands for the unit that each case puts in its place.
    const std::vector<std::uint8_t> marker = {0x03, 0x26};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> unit;
        const char* says;
    };
    // Units are stored low byte first: {0x00, 0xD8} is 0xD800, a high surrogate followed by "b"
    // instead of its low half, and {0x00, 0xDC} is 0xDC00, a low one with nothing before it to
    // pair with.
    const Case cases[] = {{"nul_inside", {0x00, 0x00}, "NUL"},
                          {"lone_high_surrogate", {0x00, 0xD8}, "UTF-16"},
                          {"lone_low_surrogate", {0x00, 0xDC}, "UTF-16"}};
    std::vector<sevenz::EntryRecord> entries(3);
    entries[0].name = "first.txt";
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \x83 escape.
    entries[1].name = "a\xE2\x98\x83" "b.txt";
    entries[2].name = "last.txt";
    for (const Case& c : cases) {
        auto header = sevenz::build_header({}, entries);
        // The first match is taken, so the marker's two bytes must not occur earlier in the
        // header. The replacement is just as long, which keeps all sizes in the header true.
        const auto at = std::search(header.begin(), header.end(), marker.begin(), marker.end());
        ASSERT_NE(at, header.end());
        std::copy(c.unit.begin(), c.unit.end(), at);
        std::string bytes(32, '\0');
        bytes.append(reinterpret_cast<const char*>(header.data()), header.size());
        // This has to follow the patch, or the CRC would fail before the names are looked at.
        fix_start_header(bytes, 0, header.size());
        const fs::path archive = root_ / (std::string(c.name) + ".7z");
        write_file(archive, bytes);
        const std::string error = extract_error(archive);
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        EXPECT_TRUE(read_tree(root_ / "out").empty()) << c.name;
        EXPECT_FALSE(sevenz::list_entries(archive)) << c.name;
    }
}

// Entry names from the archive decide where files go: anything that leaves the target
// is refused before anything is written.
struct NameCase {
    // The label serves for printing and for the test's name, as the entry names hold characters
    // that GoogleTest does not accept there.
    const char* label;
    const char* name;
    friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }
};

class HostileName : public ArchiveTest, public testing::WithParamInterface<NameCase> {};

TEST_P(HostileName, IsRefusedAndNothingIsWritten) {
    // The target lies two levels below root_, so "../x" and "sub/../../x" would both land in
    // root_/a, inside the tree that is compared before and after.
    const fs::path src = root_ / "payload", archive = root_ / "h.7z", target = root_ / "a" / "target";
    write_file(src, "payload");
    fs::create_directories(target);
    // A harmless entry first: it must not be written either.
    write_file(root_ / "first", "first");
    ASSERT_FALSE(pack(archive, {{root_ / "first", "first.txt"}, {src, GetParam().name}}).error);
    // Taken after packing, so the archive and the payload are in both snapshots and any difference
    // comes from the extraction.
    const Tree before = read_tree(root_);
    auto done = sevenz::extract_all(archive, target);
    ASSERT_FALSE(done);
    EXPECT_NE(sevenz::error_text(done.error()).find(GetParam().name), std::string::npos) << sevenz::error_text(done.error());
    EXPECT_EQ(read_tree(root_), before);
}

// The Windows forms are not tied to a platform: drive letters, UNC paths and backslashes must be
// refused everywhere.
INSTANTIATE_TEST_SUITE_P(Names, HostileName,
                         testing::Values(NameCase{"dotdot", "../x"}, NameCase{"dotdot_inside", "sub/../../x"},
                                         NameCase{"absolute", "/etc/x"}, NameCase{"drive", "C:\\x"},
                                         NameCase{"drive_relative", "C:x"}, NameCase{"unc", "\\\\server\\share\\x"},
                                         NameCase{"backslash_dotdot", "sub\\..\\..\\x"}, NameCase{"empty", ""}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ArchiveTest, NeverWritesThroughALinkInTheTarget) {
    const fs::path src = root_ / "src", archive = root_ / "a.7z", target = root_ / "target", outside = root_ / "outside";
    write_tree(src, {{"sub/f.txt", "data"}, {"g.txt", "gee"}});
    ASSERT_FALSE(pack(archive, inputs_of(src)).error);
    fs::create_directories(target);
    fs::create_directories(outside);
    if (!test_tree::links_possible(root_)) GTEST_SKIP() << "no symbolic links here";
    struct Case {
        const char* name;
        fs::path link;
    };
    // A link named like an entry's folder, and one named like the file itself.
    for (const Case& c : {Case{"folder", target / "sub"}, Case{"file", target / "g.txt"}}) {
        // Removes the link of the case before; remove_all deletes a link itself and does not
        // follow it into outside.
        fs::remove_all(target);
        fs::create_directories(target);
        // Compared as a std::string, since two char pointers would compare addresses. Windows
        // tells folder links from file links, hence the two calls. The file link points to nothing
        // yet, so writing through it would create outside/g.txt, which the check on outside would
        // show.
        if (c.name == std::string("folder"))
            fs::create_directory_symlink(outside, c.link);
        else
            fs::create_symlink(outside / "g.txt", c.link);
        auto done = sevenz::extract_all(archive, target);
        ASSERT_FALSE(done) << c.name;
        EXPECT_NE(sevenz::error_text(done.error()).find("symbolic link"), std::string::npos) << sevenz::error_text(done.error());
        EXPECT_TRUE(read_tree(outside).empty()) << c.name;
    }
}

TEST_F(ArchiveTest, OverwritesExistingFilesAndKeepsOthers) {
    const fs::path src = root_ / "src", archive = root_ / "a.7z", target = root_ / "target";
    write_tree(src, {{"a.txt", "new"}, {"d/b.txt", "bee"}});
    ASSERT_FALSE(pack(archive, inputs_of(src)).error);
    // The old content is longer than the new, so a file overwritten without being cut to length
    // would keep a tail and fail the comparison.
    write_tree(target, {{"a.txt", "old and longer"}, {"keep.txt", "keep"}});
    ASSERT_TRUE(sevenz::extract_all(archive, target));
    EXPECT_EQ(read_tree(target), (Tree{{"a.txt", "new"}, {"d", dir}, {"d/b.txt", "bee"}, {"keep.txt", "keep"}}));
}

TEST(EntryPathParts, SplitsAndCleans) {
    // Both slashes separate, and "." and empty parts drop out: a, ., b, c, empty, d becomes a, b,
    // c, d.
    auto p = sevenz::entry_path_parts("a/./b\\c//d");
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (std::vector<std::string>{"a", "b", "c", "d"}));
    // Only a part that is exactly ".." climbs; dots at the start or end of a longer name are
    // ordinary characters.
    EXPECT_TRUE(sevenz::entry_path_parts("..a/b..").has_value());
}

}  // namespace
}  // namespace archive_test
