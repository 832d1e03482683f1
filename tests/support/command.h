// Runs the programs that tests compare against (7zz, bsdtar, git) and our own
// command-line program.
#pragma once

#include <filesystem>
#include <string>

namespace test_command {

struct Result {
    int status = -1;     // exit status, or -1 when the program did not exit normally
    std::string output;  // standard output and standard error together (lines end in "\n")
};

// Runs a command line of the system's shell (sh, or cmd.exe on Windows).
Result run(const std::string& command_line);

// A path quoted for that shell.
std::string quote(const std::filesystem::path& path);

// The start of a command line that runs the rest in folder ("cd folder && ").
std::string in_folder(const std::filesystem::path& folder);

// The oracle programs (7zz, bsdtar, git) are Linux programs; the Windows build's archives
// are checked against them from outside, by the cross-platform archive script.
inline constexpr bool oracles_available =
#ifdef _WIN32
    false;
#else
    true;
#endif

}  // namespace test_command

// Starts a test that only means something on Linux; elsewhere it is reported as skipped.
#ifdef _WIN32
#define SKIP_UNLESS_LINUX(reason) GTEST_SKIP() << (reason)
#else
#define SKIP_UNLESS_LINUX(reason) static_cast<void>(0)
#endif

// Starts a test that needs the oracle programs.
#define SKIP_WITHOUT_ORACLES() \
    if (!test_command::oracles_available) GTEST_SKIP() << "7zz, bsdtar and git are Linux programs"
