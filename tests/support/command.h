// Runs the programs that tests compare against (7zz, bsdtar, git) and our own
// command-line program.
#pragma once

#include <filesystem>
#include <string>

namespace test_command {

struct Result {
    int status = -1;     // exit status, or -1 when the program did not exit normally
    std::string output;  // standard output and standard error together
};

// Runs a shell command line.
Result run(const std::string& command_line);

// A path quoted for the shell.
std::string quote(const std::filesystem::path& path);

}  // namespace test_command
