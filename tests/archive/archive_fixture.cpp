/*
 * Gives the archive tests their material: file trees written and read back, sample data of
 * different compressibility, and archives packed from files. write_tree and read_tree share the
 * dir marker for folders, so a tree can be compared before and after a round trip. inputs_of turns
 * a folder into the list that pack takes. Tests on the ArchiveTest fixture work below root_, which
 * SetUp creates and TearDown removes.
 */
#include "archive_fixture.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/output_file.h"
#include "platform/path_text.h"
#include "support/command.h"

namespace archive_test {

void write_file(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_tree(const fs::path& root, const std::vector<Node>& nodes) {
    fs::create_directories(root);
    for (const auto& n : nodes) {
        const fs::path p = root / path_from_text(n.path);
        if (n.content == dir)
            fs::create_directories(p);
        else
            write_file(p, n.content);
    }
}

Tree read_tree(const fs::path& root) {
    Tree t;
    // A missing root reads as an empty tree, not as an error.
    if (!fs::exists(root)) return t;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = path_text(it->path().lexically_relative(root));
#ifdef _WIN32
        std::replace(rel.begin(), rel.end(), '\\', '/');
#endif
        t[rel] = it->is_directory() ? dir : read_file(it->path());
    }
    return t;
}

// The standard fixes the output of mt19937, so a seed gives the same bytes everywhere; the cast
// keeps the low 8 bits of each number.
std::string random_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

std::string packed_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    // The smallest of three even draws leans to low values: 37 in 64 bytes, about 58 percent, fall
    // below 64 instead of 25 percent. Entropy coding can therefore shrink the data even without
    // repeats.
    for (auto& c : s) c = static_cast<char>(std::min({gen() & 0xFF, gen() & 0xFF, gen() & 0xFF}));
    return s;
}

std::string code_like_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s;
    s.reserve(n + 64);
    while (s.size() < n) {
        if (s.size() > 4096 && gen() % 4 == 0) {
            // An instruction sequence met before.
            const std::size_t from = gen() % (s.size() - 64), length = 8 + gen() % 24;
            // Copies 8 to 31 bytes from a start at least 65 bytes before the end, so the source
            // lies within s.
            s.append(s, from, length);
        } else {
            // Multiples of 4 from 0 to 252, so only 64 byte values occur.
            s += static_cast<char>(gen() % 64 * 4);
        }
    }
    s.resize(n);
    return s;
}

// Compressible text: words drawn from a small vocabulary.
std::string text_bytes(std::size_t n, std::uint32_t seed) {
    static const char* words[] = {"archive ", "block ", "stream ", "header ", "ostrivo ", "backup ",
                                  "folder\n", "zeit ", "ümlaut ", "データ "};
    std::mt19937 gen(seed);
    std::string s;
    s.reserve(n + 16);
    while (s.size() < n) s += words[gen() % 10];
    // The cut may split a multi-byte character, so the end need not be valid UTF-8.
    s.resize(n);
    return s;
}

CommandResult run(const std::string& command) {
    auto r = test_command::run(command);
    return {r.status, std::move(r.output)};
}

std::string quote(const fs::path& p) { return test_command::quote(p); }

std::vector<sevenz::PackInput> inputs_of(const fs::path& root) {
    std::vector<sevenz::PackInput> in;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_regular_file()) in.push_back({it->path(), path_text(it->path().lexically_relative(root))});
    // Directory iteration has no fixed order, so sorting keeps the order of the inputs the same
    // from run to run.
    std::sort(in.begin(), in.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return in;
}

sevenz::AddResult pack(const fs::path& archive, const std::vector<sevenz::PackInput>& inputs,
                       sevenz::WriterOptions options, const sevenz::AddCallbacks& callbacks,
                       std::uint64_t expected_bytes) {
    auto file = OutputFile::create_or_truncate(archive);
    EXPECT_TRUE(file.has_value());
    if (!file) return {};
    auto writer = sevenz::ArchiveWriter::open(std::move(*file), std::move(options));
    EXPECT_TRUE(writer.has_value());
    if (!writer) return {};
    auto result = writer->add_files(inputs, callbacks, expected_bytes);
    // Runs even after add_files reported an error. A failure here counts as a test failure, while
    // the caller gets what add_files returned.
    auto done = writer->finish();
    EXPECT_TRUE(done.has_value()) << sevenz::error_text(done.error());
    return result;
}

void ArchiveTest::SetUp() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Names of parameterized tests contain slashes, which would turn into nested folders.
    std::replace(name.begin(), name.end(), '/', '_');
    // Unique per process too: several builds may run the same test at once.
    root_ = fs::temp_directory_path() / ("ostrivo_archive_" + name + "_" + std::to_string(std::random_device{}()));
    fs::remove_all(root_);
    fs::create_directories(root_);
}

void ArchiveTest::TearDown() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, so leftovers do not fail
    // the test.
    fs::remove_all(root_, ec);
}

}  // namespace archive_test
