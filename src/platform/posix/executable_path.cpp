/*
 * Resolves the kernel's /proc/self/exe link to the running program's path, returning failures as
 * text.
 */
#include "platform/executable_path.h"

#include <system_error>

std::expected<std::filesystem::path, std::string> executable_path() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected("/proc/self/exe: " + ec.message());
    return path;
}
