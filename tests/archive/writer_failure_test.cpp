// The add phase when files misbehave: cannot be opened, fail while read, change size
// while read, or vanish. The archive must always stay consistent with what it claims.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "archive/reader.h"
#include "archive_fixture.h"
#include "platform/input_file.h"

namespace archive_test {
namespace {

using sevenz::OpenFailure;

class WriterFailure : public ArchiveTest {
protected:
    fs::path file(const std::string& name, const std::string& content) {
        write_file(root_ / "in" / name, content);
        return root_ / "in" / name;
    }
    // The archive passes 7zz's test and our reader gives exactly these files.
    void expect_archive_holds(const Tree& files) {
        if (test_command::oracles_available) {
            const CommandResult t = run("7zz t " + quote(root_ / "a.7z"));
            EXPECT_EQ(t.status, 0) << t.output;
        }
        const fs::path out = root_ / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        auto done = sevenz::extract_all(root_ / "a.7z", out);
        ASSERT_TRUE(done) << sevenz::error_text(done.error());
        Tree got;
        for (const auto& [k, v] : read_tree(out))
            if (v != dir) got[k] = v;
        EXPECT_EQ(got, files);
    }
    std::vector<std::size_t> packed_indexes(const sevenz::AddResult& r) {
        std::vector<std::size_t> out;
        for (const auto& p : r.packed) out.push_back(p.index);
        return out;
    }
};

// An entry that passes the size check but is no file to read: a FIFO, or on Windows (which
// has none in the file system) a folder.
bool make_unreadable_entry(const fs::path& path) {
#ifdef _WIN32
    return fs::create_directory(path);
#else
    return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}

TEST_F(WriterFailure, OpenFailureSkipOrStop) {
    const auto a = file("a", "alpha"), b = file("b", "bravo");
    const fs::path fifo = root_ / "in" / "fifo";
    ASSERT_TRUE(make_unreadable_entry(fifo));
    const std::vector<sevenz::PackInput> inputs = {{a, "a"}, {fifo, "fifo"}, {b, "b"}};
    struct Case {
        const char* name;
        std::optional<OpenFailure> answer;  // nothing: no callback
        std::vector<std::size_t> packed;
        bool error;
        Tree files;
    };
    const Case cases[] = {{"skip", OpenFailure::skip, {0, 2}, false, {{"a", "alpha"}, {"b", "bravo"}}},
                          {"stop", OpenFailure::stop, {0}, true, {{"a", "alpha"}}},
                          {"no_callback_stops", std::nullopt, {0}, true, {{"a", "alpha"}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> asked;
        sevenz::AddCallbacks callbacks;
        if (c.answer)
            callbacks.on_open_error = [&](std::size_t index, const std::error_code&) {
                asked.push_back(index);
                return *c.answer;
            };
        const auto result = pack(root_ / "a.7z", inputs, {}, callbacks);
        EXPECT_EQ(packed_indexes(result), c.packed);
        EXPECT_EQ(result.error.has_value(), c.error);
        if (c.answer) {
            EXPECT_EQ(asked, std::vector<std::size_t>{1});
        }
        if (c.answer == OpenFailure::skip) {
            ASSERT_EQ(result.skipped.size(), 1u);
            EXPECT_EQ(result.skipped[0].index, 1u);
        }
        if (c.error) {
            EXPECT_NE(sevenz::error_text(*result.error).find("fifo"), std::string::npos) << sevenz::error_text(*result.error);
        }
        expect_archive_holds(c.files);
    }
}

// Gives `good` bytes, then fails: a disk error in the middle of a file.
class FailingReader : public sevenz::FileReader {
public:
    explicit FailingReader(std::size_t good) : left_(good) {}
    std::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> out) override {
        if (left_ == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
        const std::size_t n = std::min(left_, out.size());
        std::fill_n(out.begin(), n, std::uint8_t{'z'});
        left_ -= n;
        return n;
    }

private:
    std::size_t left_;
};

TEST_F(WriterFailure, ReadErrorLosesNoOtherFile) {
    // Block limit 1000: a and b fill the first block; c starts the second and fails in it.
    const auto a = file("a", std::string(600, 'a')), b = file("b", std::string(500, 'b'));
    const auto c = file("c", std::string(300, 'c')), d = file("d", std::string(100, 'd'));
    const auto e = file("e", "");
    sevenz::WriterOptions options;
    options.block_limit = 1000;
    const Tree all_but_c = {{"a", std::string(600, 'a')}, {"b", std::string(500, 'b')}, {"d", std::string(100, 'd')}, {"e", ""}};
    struct Case {
        const char* name;
        std::size_t good_bytes;  // of c before the error
        std::optional<OpenFailure> answer;
        std::vector<std::size_t> packed;
        Tree files;
    };
    // Stopping after some bytes loses the block with b (those bytes are in its stream);
    // failing on the first read leaves b's block intact. Skipping c packs b again and goes on.
    const Case cases[] = {
        {"stop_after_first_bytes", 100, std::nullopt, {0, 2}, {{"a", std::string(600, 'a')}, {"e", ""}}},
        {"stop_on_first_read", 0, std::nullopt, {0, 1, 2},
         {{"a", std::string(600, 'a')}, {"b", std::string(500, 'b')}, {"e", ""}}},
        {"skip_after_first_bytes", 100, OpenFailure::skip, {0, 1, 2, 4}, all_but_c},
        {"skip_on_first_read", 0, OpenFailure::skip, {0, 1, 2, 4}, all_but_c},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        options.open_file = [&](const fs::path& p) -> std::expected<std::unique_ptr<sevenz::FileReader>, std::error_code> {
            if (p == c) return std::make_unique<FailingReader>(k.good_bytes);
            auto f = InputFile::open(p);
            if (!f) return std::unexpected(f.error());
            struct Plain : sevenz::FileReader {
                InputFile in;
                std::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> out) override { return in.read(out); }
            };
            auto r = std::make_unique<Plain>();
            r->in = std::move(*f);
            return r;
        };
        sevenz::AddCallbacks callbacks;
        if (k.answer) callbacks.on_open_error = [&](std::size_t, const std::error_code&) { return *k.answer; };
        // Order: a | b e c d — e is empty and sits in b's block.
        const auto result = pack(root_ / "a.7z", {{a, "a"}, {b, "b"}, {e, "e"}, {c, "c"}, {d, "d"}}, options, callbacks);
        EXPECT_EQ(result.error.has_value(), !k.answer);
        if (result.error) {
            EXPECT_NE(sevenz::error_text(*result.error).find("c"), std::string::npos);
        }
        std::vector<std::size_t> packed = packed_indexes(result);
        std::sort(packed.begin(), packed.end());
        EXPECT_EQ(packed, k.packed);
        expect_archive_holds(k.files);
    }
}

// The file changes size while it is read: the archive holds what was read, never more than
// the size the file had when it was opened, and its sizes agree with its data.
TEST_F(WriterFailure, FilesChangingWhileReadAreStoredAsRead) {
    const std::string original = random_bytes(3 << 20, 5);
    struct Case {
        const char* name;
        std::size_t new_size;
    };
    for (const Case& c : {Case{"shrinks", (3u << 20) / 2}, Case{"grows", (3u << 20) + 12345}}) {
        SCOPED_TRACE(c.name);
        const auto f = file("f", original);
        const auto g = file("g", "after");
        std::string now = original;
        now.resize(c.new_size, 'G');
        bool changed = false;
        sevenz::AddCallbacks callbacks;
        callbacks.on_bytes_read = [&](std::uint64_t) {
            if (changed) return;
            changed = true;
            write_file(f, now);  // truncates and rewrites while the writer holds it open
        };
        const auto result = pack(root_ / "a.7z", {{f, "f"}, {g, "g"}}, {}, callbacks);
        ASSERT_FALSE(result.error) << sevenz::error_text(*result.error);
        ASSERT_EQ(result.packed.size(), 2u);
        // The first read took 1 MiB of the original; the rest comes from the new content.
        const std::string expected =
            original.substr(0, 1 << 20) + now.substr(std::min(now.size(), std::size_t{1} << 20)).substr(0, (2u << 20));
        EXPECT_EQ(result.packed[0].bytes_read, expected.size());
        expect_archive_holds({{"f", expected}, {"g", "after"}});
    }
}

TEST_F(WriterFailure, MissingFileEndsThePhaseButKeepsEarlierFiles) {
    const auto a = file("a", "alpha");
    std::uint64_t seen = 0;
    sevenz::AddCallbacks callbacks;
    callbacks.on_bytes_read = [&](std::uint64_t n) { seen += n; };
    const auto result = pack(root_ / "a.7z", {{a, "a"}, {root_ / "gone", "gone"}, {a, "again"}}, {}, callbacks);
    ASSERT_TRUE(result.error);
    EXPECT_NE(sevenz::error_text(*result.error).find("gone"), std::string::npos);
    EXPECT_EQ(packed_indexes(result), std::vector<std::size_t>{0});
    EXPECT_EQ(seen, 5u);
    expect_archive_holds({{"a", "alpha"}});
}

// Many chunks with dictionary resets: decoded on several threads and on one, the same.
TEST_F(WriterFailure, ParallelAndSerialDecodingAgree) {
    std::vector<Node> nodes;
    // Above the size from which the reader decodes in parallel; random data is stored, which
    // keeps the test quick.
    for (int i = 0; i < 2; ++i) nodes.push_back({"t" + std::to_string(i), text_bytes(1 << 20, static_cast<std::uint32_t>(i))});
    nodes.push_back({"r", random_bytes(15 << 20, 99)});
    write_tree(root_ / "in", nodes);
    sevenz::WriterOptions options;
    options.chunk_size = 1 << 20;
    options.threads = 3;
    ASSERT_FALSE(pack(root_ / "a.7z", inputs_of(root_ / "in"), options).error);
    for (unsigned threads : {1u, 2u, 5u}) {
        const fs::path out = root_ / ("out" + std::to_string(threads));
        fs::create_directories(out);
        auto done = sevenz::extract_all(root_ / "a.7z", out, {.threads = threads});
        ASSERT_TRUE(done) << sevenz::error_text(done.error());
        EXPECT_EQ(read_tree(out), read_tree(root_ / "in"));
    }
}

}  // namespace
}  // namespace archive_test
