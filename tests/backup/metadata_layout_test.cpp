// Sidecars in the written layout take the quick reader; each must read exactly as the same
// JSON does through the strict reader (made to take it by other white space).
#include "backup/metadata_layout.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Seconds are widened to FileTimeCount before the multiplication, because the largest 64-bit count
// used below, times 1,000,000,000, would overflow 64 bits.
FileTime at(std::uint64_t seconds, std::uint32_t nanos) {
    return FileTime(FileTime::duration(static_cast<FileTimeCount>(seconds) * 1'000'000'000 + nanos));
}

// The same JSON with CR LF line ends, which only the strict reader takes.
std::string with_crlf(std::string_view text) {
    // The line ends sit between tokens in these texts, so the added CR changes the white space and
    // leaves names and values as they were.
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void expect_same(const std::expected<BackupMetadata, std::string>& a, const std::expected<BackupMetadata, std::string>& b,
                 const std::string& what) {
    // The error streamed is that of the side that failed. It is evaluated when the assertion
    // fails, which is when exactly one side has an error to give.
    ASSERT_EQ(a.has_value(), b.has_value()) << what << ": " << (a ? b.error() : a.error());
    // Two failures count as the same outcome; their error texts are not compared.
    if (!a) return;
    EXPECT_EQ(a->timestamp, b->timestamp) << what;
    EXPECT_EQ(a->backup_type, b->backup_type) << what;
    EXPECT_EQ(a->base_backup, b->base_backup) << what;
    EXPECT_EQ(a->files, b->files) << what;
}

TEST(MetadataLayout, WrittenSidecarsReadAsTheStrictReaderReadsThem) {
    BackupMetadata full;
    full.timestamp = "2026-01-19 14:03:22";
    full.files.emplace("docs/a.txt", FileMetadata{12, at(1700000000, 5)});
    full.files.emplace("quote \" back\\slash\ttab", FileMetadata{0, at(0, 0)});
    // The largest size and the largest seconds with the largest nanoseconds, under a key of
    // several scripts, test the upper ends of the number and text handling.
    full.files.emplace("Grüße/日本/ملف", FileMetadata{std::numeric_limits<std::uint64_t>::max(),
                                                        at(std::numeric_limits<std::uint64_t>::max(), 999'999'999)});
    // The literal is split because a hex escape takes in every hex digit that follows: "\x01byte"
    // would read the b as part of the escape.
    full.files.emplace("control\x01" "byte", FileMetadata{1, at(1, 1)});  // written as \u0001
    BackupMetadata incremental;
    incremental.timestamp = "t";
    incremental.backup_type = BackupMode::Incremental;
    incremental.base_backup = "x_2026-01-19_14-03-22.7z";

    for (const BackupMetadata* m : {&full, &incremental}) {
        const auto text = serialize_metadata(*m);
        ASSERT_TRUE(text);
        const auto read = parse_metadata(*text);
        ASSERT_TRUE(read) << read.error();
        // Comparing with the original first catches a mistake that both readers share, which the
        // comparison of the two alone would miss.
        EXPECT_EQ(read->files, m->files);
        expect_same(read, parse_metadata(with_crlf(*text)), *text);
    }
    // Without the \u escape the whole text is in the quick reader's layout.
    full.files.erase("control\x01" "byte");
    // This calls the quick reader directly. A good result from parse_metadata would not tell which
    // reader produced it.
    EXPECT_TRUE(parse_metadata_layout(*serialize_metadata(full)));
}

TEST(MetadataLayout, TextsNearTheLayoutReadAsTheStrictReaderReadsThem) {
    const std::string head = "{\n  \"timestamp\": \"t\",\n  \"backup_type\": \"Full\",\n  \"files\": {\n    \"a\": {\n      \"size\": ";
    const std::string mid = ",\n      \"modified\": {\n        \"secs_since_epoch\": ";
    const std::string nanos = ",\n        \"nanos_since_epoch\": ";
    const std::string tail = "\n      }\n    }\n  },\n  \"base_backup\": null\n}";
    // The numbers are passed as text, so a case can hold values and spellings that no integer type
    // could produce.
    const auto sidecar = [&](std::string size, std::string secs, std::string ns) { return head + size + mid + secs + nanos + ns + tail; };
    // The first entry is closed by hand and the second by tail, giving two members named "a" with
    // sizes 1 and 2.
    const std::string twice = "{\n  \"timestamp\": \"t\",\n  \"backup_type\": \"Full\",\n  \"files\": {\n    \"a\": {\n      \"size\": 1" +
                              mid + "1" + nanos + "1\n      }\n    },\n    \"a\": {\n      \"size\": 2" + mid + "2" + nanos + "2" + tail;
    // 18446744073709551616 is 2^64 and 4294967296 is 2^32, each one past the largest value of its
    // width. The escaped slash case drops the last 6 characters of tail, "null" with the line end
    // and brace, to put a string there. The cut at 90 characters falls in the indentation after
    // the size.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"plain", sidecar("5", "1700000000", "7")},
        {"size beyond 64 bits", sidecar("18446744073709551616", "1", "0")},
        {"leading zero", sidecar("05", "1", "0")},
        {"negative", sidecar("-5", "1", "0")},
        {"fraction", sidecar("5.0", "1", "0")},
        {"exponent", sidecar("5e2", "1", "0")},
        {"nanos at 32 bits", sidecar("5", "1", "4294967295")},
        {"nanos beyond 32 bits", sidecar("5", "1", "4294967296")},
        {"a key twice keeps the last", twice},
        {"escaped slash", head + "5" + mid + "1" + nanos + "0" + tail.substr(0, tail.size() - 6) + "\"x\\/y\"\n}"},
        {"unknown backup type", "{\n  \"timestamp\": \"t\",\n  \"backup_type\": \"full\",\n  \"files\": {},\n  \"base_backup\": null\n}"},
        {"missing base_backup", "{\n  \"timestamp\": \"t\",\n  \"backup_type\": \"Full\",\n  \"files\": {}\n}"},
        {"something after the end", sidecar("5", "1", "0") + "x"},
        {"white space after the end", sidecar("5", "1", "0") + "\n"},
        {"cut short", sidecar("5", "1", "0").substr(0, 90)},
        {"unterminated string", "{\n  \"timestamp\": \"t"},
        {"raw control byte", "{\n  \"timestamp\": \"a\tb\",\n  \"backup_type\": \"Full\",\n  \"files\": {},\n  \"base_backup\": null\n}"},
    };
    // No case states whether it should parse. The strict reader's answer on the CR LF text is the
    // expected result.
    for (const auto& c : cases) expect_same(parse_metadata(c.text), parse_metadata(with_crlf(c.text)), c.what);
}

}  // namespace
