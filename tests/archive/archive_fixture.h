// Shared helpers of the archive tests: trees declared as data, a temporary folder per test,
// the external oracles, and writing archives with our writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/writer.h"
#include "support/command.h"

namespace archive_test {

namespace fs = std::filesystem;

inline const std::string dir = "\x01<dir>";

struct Node {
    std::string path;     // '/' separated; content `dir` makes a folder
    std::string content;
};

// Path -> content (folders as `dir`), every file and folder below root.
using Tree = std::map<std::string, std::string>;

void write_tree(const fs::path& root, const std::vector<Node>& nodes);
Tree read_tree(const fs::path& root);
std::string read_file(const fs::path& p);
void write_file(const fs::path& p, const std::string& content);
std::string random_bytes(std::size_t n, std::uint32_t seed);
std::string text_bytes(std::size_t n, std::uint32_t seed);
// Like already compressed data that still has some slack (about 7.4 bits per byte).
std::string packed_bytes(std::size_t n, std::uint32_t seed);
// Like machine code: 6 bits per byte, with short sequences that recur (the planner takes it
// for code, but it gives little back to the coder).
std::string code_like_bytes(std::size_t n, std::uint32_t seed);

// Runs a shell command; exit status and combined output.
struct CommandResult {
    int status;
    std::string output;
};
CommandResult run(const std::string& command);
std::string quote(const fs::path& p);

// Every regular file below root, in sorted order, as writer input.
std::vector<sevenz::PackInput> inputs_of(const fs::path& root);

// Packs inputs into archive with our writer; the add result (asserting open and finish).
sevenz::AddResult pack(const fs::path& archive, const std::vector<sevenz::PackInput>& inputs,
                       sevenz::WriterOptions options = {}, const sevenz::AddCallbacks& callbacks = {},
                       std::uint64_t expected_bytes = 0);

class ArchiveTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    fs::path root_;  // a fresh folder per test
};

}  // namespace archive_test
