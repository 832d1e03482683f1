/*
 * Checks the sidecar's whole life: metadata is written to exact text, read back, chosen as the
 * base of a later run and compared with files on disk. The writing tests fix the layout byte by
 * byte and then send extreme times and keys through serialize_metadata and parse_metadata. The
 * reader tests use tables of accepted and rejected texts. The base search tests give sidecars set
 * modification times and tell them apart by their timestamp text. The last tests cover path-like
 * key lookup and the size and time comparison that decides whether a file changed.
 */
#include "backup/metadata.h"

#include <gtest/gtest.h>

#include "support/tree.h"

namespace fs = std::filesystem;
using namespace test_tree;

namespace {

// Seconds are signed here so that a case can lie before 1970.
FileTime at(std::int64_t seconds, std::int64_t nanos = 0) { return file_time_of(seconds, nanos); }

// ---- writing --------------------------------------------------------------------------------

TEST(SaveMetadata, WritesTheExactLayout) {
    TempDir temp;
    BackupMetadata m;
    m.timestamp = "2026-01-19 14:03:22";
    m.backup_type = BackupMode::Incremental;
    m.files.emplace("docs\\a \"q\".txt", FileMetadata{12, at(1700000000, 5)});
    const fs::path sidecar = temp / "Documents_2026-01-19_14-03-22.INCR.json";
    // The save has to replace this content completely; any remainder of it would break the exact
    // comparison below.
    write_file(sidecar, "an older file of the same name");
    ASSERT_TRUE(save_metadata(m, sidecar));
    // The backslash and quotes of the key come out escaped, the base is written as null even for
    // an incremental backup without one, and the text ends at the brace with no line end.
    EXPECT_EQ(read_file(sidecar),
              "{\n"
              "  \"timestamp\": \"2026-01-19 14:03:22\",\n"
              "  \"backup_type\": \"Incremental\",\n"
              "  \"files\": {\n"
              "    \"docs\\\\a \\\"q\\\".txt\": {\n"
              "      \"size\": 12,\n"
              "      \"modified\": {\n"
              "        \"secs_since_epoch\": 1700000000,\n"
              "        \"nanos_since_epoch\": 5\n"
              "      }\n"
              "    }\n"
              "  },\n"
              "  \"base_backup\": null\n"
              "}");

    // An empty file map is written as {} on one line, and a type that was not set comes out as
    // Full. Saving to the same path again also has to replace the longer sidecar from above.
    BackupMetadata empty;
    empty.timestamp = "2026-01-19 14:05:00";
    ASSERT_TRUE(save_metadata(empty, sidecar));
    EXPECT_EQ(read_file(sidecar),
              "{\n  \"timestamp\": \"2026-01-19 14:05:00\",\n  \"backup_type\": \"Full\",\n  \"files\": {},\n"
              "  \"base_backup\": null\n}");
    EXPECT_EQ(read_tree(temp.path()).size(), 1u);  // no temporary file left behind
}

TEST(SaveMetadata, FailuresWriteNothing) {
    TempDir temp;
    // Minus one second plus 999,999,999 nanoseconds is one nanosecond before 1970, the closest
    // time that must be refused. The last time is twice the largest 64-bit count of seconds, so
    // the seconds themselves no longer fit.
    const struct {
        const char* name;
        std::string key;
        FileTime modified;
        std::string error;
    } cases[] = {
        {"key not UTF-8", "caf\xE9.txt", at(1), "path contains invalid UTF-8 characters"},
        {"time before 1970", "old.txt", at(-1, 999999999), "SystemTime must be later than UNIX_EPOCH"},
        {"time beyond 64-bit seconds", "far.txt",
         FileTime(FileTime::duration(FileTimeCount{std::numeric_limits<std::uint64_t>::max()} * 1'000'000'000 * 2)),
         "modification time beyond what the sidecar holds"},
    };
    for (const auto& c : cases) {
        BackupMetadata m = new_metadata(BackupMode::Full);
        // A good entry stands beside the bad one: one unusable entry must fail the whole save
        // instead of being left out of the sidecar.
        m.files.emplace("fine.txt", FileMetadata{1, at(2)});
        m.files.emplace(c.key, FileMetadata{1, c.modified});
        const auto saved = save_metadata(m, temp / "x.json");
        ASSERT_FALSE(saved) << c.name;
        EXPECT_EQ(saved.error(), c.error);
        EXPECT_FALSE(fs::exists(temp / "x.json")) << c.name;
    }
    // A missing parent folder is reported as a failure of the save.
    EXPECT_FALSE(save_metadata(new_metadata(BackupMode::Full), temp / "missing" / "x.json"));
}

TEST(SaveMetadata, TimesAndKeysSurviveARoundTrip) {
    BackupMetadata m = new_metadata(BackupMode::Incremental);
    // A stamp such as "2026-01-19 14:03:22" has 19 characters.
    EXPECT_EQ(m.timestamp.size(), 19u);
    // Up to the year 2300 and beyond, where 64-bit nanoseconds end, and the largest count of
    // seconds the sidecar can write.
    const FileTime times[] = {at(0), at(0, 1), at(1, 999999999), at(1700000000, 123456789),
                              FileTime(std::chrono::nanoseconds(std::numeric_limits<std::int64_t>::max())),
                              at(10'413'792'000, 7),
                              FileTime(FileTime::duration(FileTimeCount{std::numeric_limits<std::uint64_t>::max()} *
                                                              1'000'000'000 + 999'999'999))};
    // The index keeps the keys distinct, while the rest of each key holds a three-byte character,
    // a line end and a control byte, so escaping is tested in both directions. The sizes start at
    // 0.
    for (std::size_t i = 0; i < std::size(times); ++i)
        m.files.emplace("f" + std::to_string(i) + "/\xE6\x97\xA5\n\x01", FileMetadata{i * 1000003, times[i]});
    const auto text = serialize_metadata(m);
    ASSERT_TRUE(text);
    const auto back = parse_metadata(*text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->timestamp, m.timestamp);
    EXPECT_EQ(back->backup_type, BackupMode::Incremental);
    // A null base in the text reads back as no base, not as an empty name.
    EXPECT_FALSE(back->base_backup);
    // The map comparison covers keys, sizes and times at once, so a time rounded by one nanosecond
    // would fail here.
    EXPECT_EQ(back->files, m.files);
}

// ---- the strict reader ------------------------------------------------------------------------

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// One complete file entry on a single line: size 3, and a time of 10 seconds and 20 nanoseconds,
// which the accepting test checks after reading.
const std::string kEntry = R"({"size": 3, "modified": {"secs_since_epoch": 10, "nanos_since_epoch": 20}})";

// Members may come in any order, base_backup may be absent, and unknown members are skipped with
// whatever they hold, even a name used twice inside them. A file key may also occur twice, unlike
// the known members, whose repetition the next test rejects.
TEST(ReadMetadata, AcceptsWhatTheFormatAllows) {
    const std::string cases[] = {
        R"({"timestamp": "t", "backup_type": "Full", "files": {}})",
        R"({"files": {}, "base_backup": null, "backup_type": "Incremental", "timestamp": "t"})",
        R"({"timestamp": "t", "backup_type": "Full", "files": {}, "base_backup": "older.json"})",
        R"({"timestamp": "t", "backup_type": "Full", "files": {}, "extra": {"a": [1, {"b": null}], "a": 2}})",
        R"({"timestamp": "t", "backup_type": "Full", "files": {"x": {"note": [], "size": 3, "modified": {"nanos_since_epoch": 20, "secs_since_epoch": 10}}}})",
        "\n {\"timestamp\": \"t\", \"backup_type\": \"Full\", \"files\": {\"x\": " + kEntry + ", \"x\": " + kEntry + "}} \r\n\t",
        // Depth 128 in all: the top object and 127 arrays inside a skipped member.
        R"({"timestamp": "t", "backup_type": "Full", "files": {}, "deep": )" + nested(127) + "}",
    };
    for (const std::string& text : cases) {
        const auto m = parse_metadata(text);
        EXPECT_TRUE(m) << text << "\n" << (m ? "" : m.error());
    }
    // The table above shows that texts are accepted; this one shows that the values arrive in the
    // right fields.
    const auto m = parse_metadata(R"({"timestamp": "t", "backup_type": "Full", "files": {"a/b": )" + kEntry + "}}");
    ASSERT_TRUE(m);
    ASSERT_EQ(m->files.size(), 1u);
    EXPECT_EQ(m->files.begin()->second, (FileMetadata{3, at(10, 20)}));
}

TEST(ReadMetadata, RejectsEverythingElse) {
    // The two members that most cases need. Each case adds its own fault to this otherwise good
    // start, so a rejection can be put down to that fault.
    const std::string head = R"("timestamp": "t", "backup_type": "Full")";
    const auto with_entry = [&](const std::string& entry) { return "{" + head + R"(, "files": {"x": )" + entry + "}}"; };
    // The nesting limit lies between the tables: 127 arrays inside the top object make depth 128
    // and pass, 128 arrays make 129 and fail. An unknown member is refused inside "modified",
    // though a file entry may carry one. Numbers must be unsigned integers within their width, so
    // 2^32 nanoseconds and 2^64 seconds fail, as do a byte order mark, a comma before the closing
    // brace and a comment.
    const std::string cases[] = {
        "",
        "[]",
        "\"text\"",
        "{" + head + R"(, "files": {}} x)",
        "{" + head + R"(, "files": {}} {})",
        "{" + head + R"(, "files": {}, "deep": )" + nested(128) + "}",
        "{" + head + R"(, "files": {}, "timestamp": "u"})",
        "{" + head + R"(, "files": {}, "base_backup": null, "base_backup": null})",
        "{" + head + "}",
        R"({"backup_type": "Full", "files": {}})",
        R"({"timestamp": "t", "files": {}})",
        R"({"timestamp": "t", "backup_type": "full", "files": {}})",
        R"({"timestamp": "t", "backup_type": 1, "files": {}})",
        R"({"timestamp": 5, "backup_type": "Full", "files": {}})",
        "{" + head + R"(, "files": {}, "base_backup": false})",
        "{" + head + R"(, "files": []})",
        with_entry(R"({"modified": {"secs_since_epoch": 1, "nanos_since_epoch": 0}})"),
        with_entry(R"({"size": 1})"),
        with_entry(R"({"size": 1, "size": 1, "modified": {"secs_since_epoch": 1, "nanos_since_epoch": 0}})"),
        with_entry(R"({"size": -1, "modified": {"secs_since_epoch": 1, "nanos_since_epoch": 0}})"),
        with_entry(R"({"size": 1.0, "modified": {"secs_since_epoch": 1, "nanos_since_epoch": 0}})"),
        with_entry(R"({"size": "1", "modified": {"secs_since_epoch": 1, "nanos_since_epoch": 0}})"),
        with_entry(R"({"size": 1, "modified": {"secs_since_epoch": 1}})"),
        with_entry(R"({"size": 1, "modified": {"secs_since_epoch": 1, "nanos_since_epoch": 0, "x": 0}})"),
        with_entry(R"({"size": 1, "modified": {"secs_since_epoch": 1, "secs_since_epoch": 1, "nanos_since_epoch": 0}})"),
        with_entry(R"({"size": 1, "modified": {"secs_since_epoch": 1, "nanos_since_epoch": 4294967296}})"),
        with_entry(R"({"size": 1, "modified": {"secs_since_epoch": 18446744073709551616, "nanos_since_epoch": 0}})"),
        "\xEF\xBB\xBF{" + head + R"(, "files": {}})",
        with_entry(R"({"size": 1, "modified": [1, 0]})"),
        with_entry("[]"),
        "{" + head + ", \"files\": {\"caf\xE9\": " + kEntry + "}}",
        "{" + head + R"(, "files": {},})",
        "{" + head + R"(, "files": {}} // note)",
    };
    for (const std::string& text : cases) EXPECT_FALSE(parse_metadata(text)) << text;
}

// ---- the base search --------------------------------------------------------------------------

std::string sidecar_text(const char* timestamp) {
    // The timestamp serves as a label: the tests read it back to learn which sidecar the search
    // chose.
    return std::string(R"({"timestamp": ")") + timestamp + R"(", "backup_type": "Full", "files": {}})";
}

// Each test gets a new fixture, and so an empty folder and an empty log; the line counts below
// rely on that.
class FindBase : public testing::Test {
protected:
    // Creates each entry of the folder with the given modification time (seconds).
    void entry(const std::string& name, std::int64_t seconds, const std::string& text) {
        // The text is written before the time is set, because writing would move the modification
        // time to now.
        write_file(temp_ / name, text);
        ASSERT_TRUE(set_file_times(temp_ / name, at(seconds), std::nullopt, std::nullopt));
    }
    std::size_t lines() const { return logs_.get().size(); }

    TempDir temp_;
    LogCell logs_;
};

TEST_F(FindBase, NoFolderOrNoCandidateLogsTheNoBaseLine) {
    EXPECT_FALSE(find_base_metadata(temp_ / "missing", logs_));
    EXPECT_FALSE(find_base_metadata(temp_.path(), logs_));
    entry("x.JSON", 10, sidecar_text("upper"));
    // A name that is just ".json" has no extension in std::filesystem, since the leading dot
    // begins the name. Together with the upper-case ending and the .bak file it must not count as
    // a candidate.
    entry(".json", 10, sidecar_text("dot"));
    entry("x.json.bak", 10, sidecar_text("bak"));
    EXPECT_FALSE(find_base_metadata(temp_.path(), logs_));
    const LogLines got = logs_.get();
    // One line from each of the three searches: missing folder, empty folder, and folder without a
    // candidate.
    ASSERT_EQ(got.size(), 3u);
    for (const std::string& line : got) {
        // The line begins with a time stamp that varies, so just its bracket and the text after it
        // are compared.
        EXPECT_TRUE(line.starts_with("[")) << line;
        EXPECT_TRUE(line.ends_with("] Kein vorheriges Backup gefunden, führe Voll-Backup durch")) << line;
    }
}

TEST_F(FindBase, NewestJsonEntryDecides) {
    entry("old.json", 100, sidecar_text("old"));
    entry("new.json", 200, sidecar_text("new"));
    // This entry has the latest time, so it would win if the extension were compared without
    // regard to case.
    entry("newest.JSON", 300, sidecar_text("upper"));
    // This name does have the extension .json in std::filesystem, but its time of 150 lies behind
    // the 200 of new.json.
    entry("..json", 150, sidecar_text("dots"));
    auto base = find_base_metadata(temp_.path(), logs_);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->timestamp, "new");
    // A search that finds a base adds nothing to the log.
    EXPECT_EQ(lines(), 0u);

    // Equal times keep listing order.
    entry("tie.json", 200, sidecar_text("tie"));
    // The order of a directory listing is unspecified, so the test lists the folder itself and
    // expects whichever of the two tied files comes first. The other names are passed over because
    // they are older or no candidates.
    std::string first_listed;
    for (const auto& e : fs::directory_iterator(temp_.path())) {
        const std::string name = e.path().filename().string();
        if (name == "tie.json" || name == "new.json") {
            first_listed = name == "tie.json" ? "tie" : "new";
            break;
        }
    }
    base = find_base_metadata(temp_.path(), logs_);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->timestamp, first_listed);
}

TEST_F(FindBase, UnusableNewestGivesNoBaseAndNoLine) {
    entry("good.json", 100, sidecar_text("good"));
    // The newest candidate is cut off in the middle of its text. The search must not fall back to
    // good.json, although that one could be read.
    entry("broken.json", 200, "{\"timestamp\": ");
    EXPECT_FALSE(find_base_metadata(temp_.path(), logs_));

    // A folder with the right extension and the latest time must end the search without a base as
    // well, not raise an exception.
    fs::create_directory(temp_ / "folder.json");
    ASSERT_TRUE(set_file_times(temp_ / "folder.json", at(300), std::nullopt, std::nullopt));
    EXPECT_FALSE(find_base_metadata(temp_.path(), logs_));
    // The log stays empty here, which sets an unusable newest candidate apart from having no
    // candidate at all.
    EXPECT_EQ(lines(), 0u);
}

// ---- keys and the change test -----------------------------------------------------------------

TEST(FileMapKeys, EqualAsPaths) {
    FileMap files;
    // The lookups below treat keys as paths: either separator, doubled separators, "." parts and a
    // trailing slash make no difference. Letter case does, and a parent folder or a longer path is
    // a different key.
    files.emplace("docs/sub/a.txt", FileMetadata{1, at(1)});
    for (const char* same : {"docs/sub/a.txt", "docs\\sub\\a.txt", "docs\\sub/a.txt", "./docs//sub/./a.txt", "docs/sub/a.txt/"})
        EXPECT_TRUE(files.contains(same)) << same;
    for (const char* other : {"Docs/sub/a.txt", "docs/sub", "docs/sub/a.txt/x", "docs/suba.txt", "sub/a.txt", ""})
        EXPECT_FALSE(files.contains(other)) << other;

    TempDir temp;
    const std::string key = relative_key(temp.path(), temp / "docs" / "sub" / "a.txt");
    // The key is written with the platform's own separator, yet the lookup finds the entry that
    // was stored with forward slashes.
    EXPECT_EQ(key, (fs::path("docs") / "sub" / "a.txt").string());
    EXPECT_TRUE(files.contains(key));
    // The folder relative to itself gives an empty key, not ".".
    EXPECT_EQ(relative_key(temp.path(), temp.path()), "");
}

TEST(FileChanged, ComparesSizeAndExactTime) {
    TempDir temp;
    const fs::path file = temp / "f.txt";
    write_file(file, "hello");
    // In 100 ns steps, the finest that Windows keeps.
    const FileTime t = at(1700000000, 123456700);
    ASSERT_TRUE(set_file_times(file, t, std::nullopt, std::nullopt));
    const bool linked = links_possible(temp.path());
    if (linked) fs::create_symlink(file, temp / "link");

    // The time entries differ from the file by a single nanosecond in either direction. Rounding
    // before the comparison, or asking just whether the file is newer, would miss at least one of
    // them.
    const FileMetadata same{5, t}, bigger{6, t}, later{5, t + std::chrono::nanoseconds(1)},
        earlier{5, t - std::chrono::nanoseconds(1)};
    const struct {
        const char* name;
        fs::path path;
        // A null entry stands for a file that the base does not know, which counts as changed.
        const FileMetadata* entry;
        bool changed;
    } cases[] = {
        {"no entry", file, nullptr, true},      {"same", file, &same, false},
        {"size", file, &bigger, true},          {"entry newer", file, &later, true},
        {"entry older", file, &earlier, true},  {"through a link", temp / "link", &same, false},
    };
    for (const auto& c : cases) {
        // Without the link the path would not exist, and the call would fail instead of giving an
        // answer.
        if (!linked && c.path == temp / "link") continue;  // no symbolic links here
        // The result has two layers: whether the file could be examined, and then whether it
        // changed. The link case expects the size and time of the target, not those of the link
        // itself.
        const auto changed = file_changed(c.path, c.entry);
        ASSERT_TRUE(changed) << c.name;
        EXPECT_EQ(*changed, c.changed) << c.name;
    }
    // A file that cannot be found is an error, not a changed file.
    EXPECT_FALSE(file_changed(temp / "missing", &same));
}

}  // namespace
