/*
 * Keeps a set of joined paths in which a lookup needs the exact full string.
 */
#include "archive/written_paths.h"

namespace sevenz {

namespace {

std::string joined(std::span<const std::string> parts) {
    std::string out;
    for (const auto& part : parts) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

}  // namespace

void WrittenPaths::add(std::span<const std::string> parts) {
    std::string path;
    for (const auto& part : parts) {
        if (!path.empty()) path += '/';
        path += part;
        // Inserted at each step, so the parts a, b, c record "a", "a/b" and "a/b/c".
        paths_.insert(path);
    }
}

bool WrittenPaths::contains(std::span<const std::string> parts) const { return paths_.contains(joined(parts)); }

}  // namespace sevenz
