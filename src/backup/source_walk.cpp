#include "backup/source_walk.h"

#include <vector>

namespace fs = std::filesystem;

namespace {

bool is_standard_type(fs::file_type t) {
    switch (t) {
    case fs::file_type::none:
    case fs::file_type::not_found:
    case fs::file_type::regular:
    case fs::file_type::directory:
    case fs::file_type::symlink:
    case fs::file_type::block:
    case fs::file_type::character:
    case fs::file_type::fifo:
    case fs::file_type::socket:
    case fs::file_type::unknown:
        return true;
    default:
        return false;
    }
}

// Links are never walked into. Where the library reports a kind of its own (junctions on
// Windows), that is a link too.
bool is_link(fs::file_type t) { return t == fs::file_type::symlink || !is_standard_type(t); }

}  // namespace

std::uint64_t count_source_size(const SelectionRules& rules) {
    std::uint64_t total = 0;
    const auto count_file = [&](const fs::path& path) {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec) || is_excluded(rules, path, false)) return;
        const std::uintmax_t size = fs::file_size(path, ec);
        if (!ec) total += size;
    };

    std::error_code ec;
    if (!fs::is_directory(rules.source_root, ec)) {
        count_file(rules.source_root);
        return total;
    }
    std::vector<fs::path> folders{rules.source_root};
    while (!folders.empty()) {
        const fs::path folder = std::move(folders.back());
        folders.pop_back();
        fs::directory_iterator it(folder, ec);
        for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const fs::directory_entry& entry = *it;
            std::error_code kind_ec;
            const fs::file_type type = entry.symlink_status(kind_ec).type();
            if (kind_ec) continue;
            if (type == fs::file_type::directory) {
                folders.push_back(entry.path());
            } else if (type == fs::file_type::regular) {
                if (is_excluded(rules, entry.path(), false)) continue;
                std::error_code size_ec;
                const std::uintmax_t size = entry.file_size(size_ec);
                if (!size_ec) total += size;
            } else if (is_link(type)) {
                count_file(entry.path());  // the file test follows the link
            }
        }
    }
    return total;
}

std::expected<void, std::error_code> walk_source(const fs::path& root, const WalkCallbacks& callbacks) {
    const auto accept = [&](const fs::path& path, bool is_folder) {
        return !callbacks.accept_path || callbacks.accept_path(path, is_folder);
    };
    // true: go on.
    const auto report = [&](const fs::path& path, const std::error_code& error) {
        return callbacks.on_error && callbacks.on_error(path, error) == WalkStep::go_on;
    };

    std::error_code ec;
    const fs::file_status root_status = fs::status(root, ec);
    if (ec) {
        if (report(root, ec)) return {};
        return std::unexpected(ec);
    }
    const bool root_is_folder = fs::is_directory(root_status);
    if (!accept(root, root_is_folder)) return {};
    if (!root_is_folder) {
        if (callbacks.on_file) callbacks.on_file(root);
        return {};
    }

    // One open listing per folder on the current branch keeps the order depth first.
    std::vector<fs::directory_iterator> open;
    const auto enter = [&](const fs::path& folder) -> std::expected<void, std::error_code> {
        std::error_code list_ec;
        fs::directory_iterator it(folder, list_ec);
        if (list_ec) {
            if (report(folder, list_ec)) return {};
            return std::unexpected(list_ec);
        }
        open.push_back(std::move(it));
        return {};
    };
    if (auto entered = enter(root); !entered) return entered;

    while (!open.empty()) {
        fs::directory_iterator& it = open.back();
        if (it == fs::directory_iterator()) {
            open.pop_back();
            continue;
        }
        const fs::directory_entry entry = *it;
        std::error_code next_ec;
        it.increment(next_ec);
        if (next_ec) {
            // The folder's listing broke off: what follows in it is unknown.
            const fs::path folder = entry.path().parent_path();
            open.pop_back();
            if (!report(folder, next_ec)) return std::unexpected(next_ec);
        }

        std::error_code kind_ec;
        const fs::file_type type = entry.symlink_status(kind_ec).type();
        if (kind_ec) {
            if (report(entry.path(), kind_ec)) continue;
            return std::unexpected(kind_ec);
        }
        if (is_link(type)) continue;
        const bool is_folder = type == fs::file_type::directory;
        if (!accept(entry.path(), is_folder)) continue;
        if (is_folder) {
            if (auto entered = enter(entry.path()); !entered) return entered;
        } else if (callbacks.on_file) {
            callbacks.on_file(entry.path());
        }
    }
    return {};
}
