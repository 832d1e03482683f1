#include "platform/open_url.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

std::expected<void, std::string> open_url(std::string_view url) {
    // No shell: the address reaches xdg-open as one argument, whatever it contains.
    std::string program = "xdg-open";
    std::string argument(url);
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int err = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (err != 0) return std::unexpected("xdg-open: " + std::string(std::strerror(err)));
    // Reaped on a thread of its own, so the window never waits for the browser.
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // Without a thread the child stays a zombie until we exit; the address is opened anyway.
    }
    return {};
}
