#include "backup/source_walk.h"

#include <vector>

namespace fs = std::filesystem;

namespace {

enum class EntryKind { link, folder, other };

// The kind of an entry itself, links not followed. Files are told apart by the type the
// listing already gave; a folder is confirmed by asking for the entry itself, because some
// systems give their own kinds to links that lead to folders (junctions on Windows).
std::expected<EntryKind, std::error_code> entry_kind(const fs::directory_entry& entry) {
    std::error_code ec;
    if (entry.is_symlink(ec)) return EntryKind::link;
    if (ec) return std::unexpected(ec);
    const bool folder = entry.is_directory(ec);
    if (ec) return std::unexpected(ec);
    if (!folder) return EntryKind::other;
    const fs::file_type type = fs::symlink_status(entry.path(), ec).type();
    if (ec) return std::unexpected(ec);
    return type == fs::file_type::directory ? EntryKind::folder : EntryKind::link;
}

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
            const auto kind = entry_kind(entry);
            if (!kind) continue;
            if (*kind == EntryKind::folder) {
                folders.push_back(entry.path());
            } else if (*kind == EntryKind::link) {
                count_file(entry.path());  // the file test follows the link
            } else {
                std::error_code type_ec;
                if (!entry.is_regular_file(type_ec) || is_excluded(rules, entry.path(), false)) continue;
                std::error_code size_ec;
                const std::uintmax_t size = entry.file_size(size_ec);
                if (!size_ec) total += size;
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

        const auto kind = entry_kind(entry);
        if (!kind) {
            if (report(entry.path(), kind.error())) continue;
            return std::unexpected(kind.error());
        }
        if (*kind == EntryKind::link) continue;
        const bool is_folder = *kind == EntryKind::folder;
        if (!accept(entry.path(), is_folder)) continue;
        if (is_folder) {
            if (auto entered = enter(entry.path()); !entered) return entered;
        } else if (callbacks.on_file) {
            callbacks.on_file(entry.path());
        }
    }
    return {};
}
