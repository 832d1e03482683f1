// Checking an archive without extracting it accepts exactly what an extraction accepts.
#include <gtest/gtest.h>

#include "archive/archive_check.h"
#include "archive_fixture.h"

namespace archive_test {
namespace {

class ArchiveCheck : public ArchiveTest {
protected:
    // Both ways of reading the archive, which must agree; the check's error when it fails.
    std::optional<std::string> check_like_extraction(const fs::path& archive, const char* what) {
        const fs::path out = root_ / "out";
        // Starts empty each time, so files from an earlier extraction cannot affect this one.
        fs::remove_all(out);
        fs::create_directories(out);
        const auto extracted = sevenz::extract_all(archive, out, {.threads = 3});
        const auto checked = sevenz::check_archive(archive, {.threads = 3});
        // Only success or failure is compared; the two may word their errors differently.
        EXPECT_EQ(checked.has_value(), extracted.has_value())
            << what << ": check " << (checked ? "passed" : sevenz::error_text(checked.error())) << ", extraction "
            << (extracted ? "passed" : sevenz::error_text(extracted.error()));
        if (checked) return std::nullopt;
        return sevenz::error_text(checked.error());
    }
};

TEST_F(ArchiveCheck, AgreesWithExtractionOnSoundAndDamagedArchives) {
    constexpr std::size_t mib = 1u << 20;
    const fs::path src = root_ / "src", archive = root_ / "a.7z";
    // Stored noise, coded text spanning pieces of a stream cut at dictionary resets, an
    // empty file and a second block.
    write_tree(src, {{"a/noise.bin", random_bytes(3 * mib, 2)},
                     {"a/text.txt", text_bytes(3 * mib + 777, 3)},
                     {"b/empty.txt", ""},
                     {"b/small.txt", "small"}});
    sevenz::WriterOptions options;
    options.chunk_size = mib;
    options.block_limit = 4 * mib;
    ASSERT_FALSE(pack(archive, inputs_of(src), options).error);
    const std::string good = read_file(archive);

    const auto entries = sevenz::check_archive(archive);
    ASSERT_TRUE(entries) << sevenz::error_text(entries.error());
    // The four files count, the empty one included; the folders a and b do not, because inputs_of
    // lists regular files only.
    EXPECT_EQ(entries->size(), 4u);
    EXPECT_EQ(check_like_extraction(archive, "sound"), std::nullopt);

    // A full stored LZMA2 chunk is 65536 data bytes behind a 3-byte header.
    constexpr std::size_t stored_chunk = 65536 + 3;
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    const auto flipped = [&](std::size_t at, std::uint8_t mask) {
        std::string b = good;
        b[at] = static_cast<char>(b[at] ^ mask);
        return b;
    };
    // Offsets start at 32, the size of the 7z signature header. Chunk 20 begins at 32 + 20 *
    // 65539, and 10 bytes on is past its 3-byte header, in the data; chunk 30 is hit on its first
    // header byte. The 3 MiB of noise fill 48 chunks, so 48 * stored_chunk is where the text's
    // coded data begins. A flip in stored data leaves the chunk layout whole, so it takes the
    // checksum to notice it.
    const Case cases[] = {
        {"stored byte", flipped(32 + 20 * stored_chunk + 10, 0x40), "CRC"},
        {"chunk header", flipped(32 + 30 * stored_chunk, 0x40), ""},
        {"coded byte", flipped(32 + 48 * stored_chunk + 5000, 0x01), ""},
        {"header byte", flipped(good.size() - 10, 0x01), ""},
        {"last byte cut off", good.substr(0, good.size() - 1), ""},
        {"cut in half", good.substr(0, good.size() / 2), ""},
    };
    for (const Case& c : cases) {
        // Each case is made from the sound bytes, so damage does not add up.
        write_file(archive, c.bytes);
        const auto error = check_like_extraction(archive, c.what);
        ASSERT_TRUE(error) << c.what;
        EXPECT_NE(error->find(c.says), std::string::npos) << c.what << ": " << *error;
    }
}

TEST_F(ArchiveCheck, RefusesNamesAnExtractionRefuses) {
    write_file(root_ / "f.txt", "data");
    for (const char* name : {"../out.txt", "/abs.txt", "a/../../b.txt", "C:/x.txt"}) {
        const fs::path archive = root_ / "hostile.7z";
        fs::remove(archive);
        // Packing has to succeed with these names, so that the refusal comes from reading them.
        // The name a/../../b.txt goes down one level and up two, and so ends outside the target
        // folder.
        ASSERT_FALSE(pack(archive, {{root_ / "f.txt", name}}).error);
        EXPECT_TRUE(check_like_extraction(archive, name)) << name;
    }
}

}  // namespace
}  // namespace archive_test
