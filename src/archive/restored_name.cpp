/*
 * Finds a name under which an entry can be written beside what the target already holds:
 * keep_existing_parts probes the disk through taken() and asks restored_name for the next
 * candidate until one is free.
 */
#include "archive/restored_name.h"

namespace sevenz {

std::string restored_name(std::string_view name, unsigned round) {
    const std::string mark = round <= 1 ? " (restored)" : " (restored " + std::to_string(round) + ")";
    // Only the last dot counts: "a.tar.gz" gives "a.tar (restored).gz".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(name) + mark;
    return std::string(name.substr(0, dot)) + mark + std::string(name.substr(dot));
}

}  // namespace sevenz

#include <system_error>

#include "platform/path_text.h"

namespace sevenz {

namespace {

bool taken(const std::filesystem::path& target, std::span<const std::string> parts, const WrittenPaths& written) {
    // What this restore wrote itself counts as free, whatever the disk holds.
    if (written.contains(parts)) return false;
    std::filesystem::path at = target;
    for (const std::string& part : parts) at /= path_from_text(part);
    std::error_code ec;
    // Does not follow links, so a dangling link still counts as taken.
    const auto status = std::filesystem::symlink_status(at, ec);
    // A place that cannot be looked at is left to the creation, which reports why.
    return !ec && status.type() != std::filesystem::file_type::not_found;
}

}  // namespace

std::vector<std::string> keep_existing_parts(const std::filesystem::path& target, std::span<const std::string> parts,
                                             const WrittenPaths& written) {
    std::vector<std::string> out(parts.begin(), parts.end());
    // Each round starts from the original name, so marks do not pile up; parts must not be empty.
    const std::string name = out.back();
    for (unsigned round = 1; taken(target, out, written); ++round) out.back() = restored_name(name, round);
    return out;
}

}  // namespace sevenz
