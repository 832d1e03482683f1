#include "support/command.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>

namespace test_command {

#ifdef _WIN32

namespace {

// The command line goes through the wide API so that names outside the code page survive.
std::wstring widen(const std::string& utf8) {
    const std::filesystem::path p(std::u8string(utf8.begin(), utf8.end()));
    return p.native();
}

Result run_once(const std::string& command_line) {
    Result result;
    // cmd.exe drops the outer quotes of a line that starts with one; a pair around the whole
    // keeps the quotes of the first program name.
    FILE* pipe = _wpopen(widen("\"" + command_line + " 2>&1\"").c_str(), L"rb");
    if (!pipe) return result;
    std::array<char, 4096> buf;
    while (const std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) result.output.append(buf.data(), n);
    result.status = _pclose(pipe);
    // Console programs end their lines with "\r\n" here.
    std::erase(result.output, '\r');
    return result;
}

// cmd.exe's status for a command it could not start.
constexpr int not_started = 9009;

}  // namespace

Result run(const std::string& command_line) {
    // Under Wine on a loaded machine cmd.exe now and then fails to start a program it
    // started a moment before; a program that is really missing fails every time.
    Result result;
    for (int attempt = 0; attempt < 3; ++attempt) {
        result = run_once(command_line);
        if (result.status != not_started) break;
    }
    return result;
}

std::string quote(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return "\"" + std::string(text.begin(), text.end()) + "\"";
}

std::string in_folder(const std::filesystem::path& folder) { return "cd /d " + quote(folder) + " && "; }

#else

Result run(const std::string& command_line) {
    Result result;
    FILE* pipe = popen((command_line + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    std::array<char, 4096> buf;
    while (const std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe)) result.output.append(buf.data(), n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quote(const std::filesystem::path& path) {
    std::string out = "'";
    for (const char c : path.string()) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string in_folder(const std::filesystem::path& folder) { return "cd " + quote(folder) + " && "; }

#endif

}  // namespace test_command
