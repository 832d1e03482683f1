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

class Walk {
public:
    Walk(const SelectionRules& rules, const WalkCallbacks& callbacks) : rules_(rules), callbacks_(callbacks) {}

    WalkResult run() {
        const fs::path& root = rules_.source_root;
        const auto info = stat_path(root, true);
        if (!info) {
            report(root, info.error());
            return std::move(result_);
        }
        if (info->kind != FileKind::directory) {
            file(root, &*info, true);
            return std::move(result_);
        }
        const bool collect = !rules_excluded(root, true) && accept(root, WalkEntry{true, nullptr});
        if (!enter(root, collect)) return std::move(result_);

        while (!open_.empty() && !result_.error) {
            Listing& listing = open_.back();
            if (listing.visited) {
                // Moved on only once what lies below the last entry is done, so that the
                // entry is looked at in place rather than copied.
                listing.visited = false;
                std::error_code next_ec;
                listing.it.increment(next_ec);
                if (next_ec) {
                    // The folder's listing broke off: what follows in it is unknown.
                    const bool collecting = listing.collect;
                    const fs::path folder = listing.folder;
                    open_.pop_back();
                    if (collecting && !report(folder, next_ec)) break;
                    continue;
                }
            }
            if (listing.it == fs::directory_iterator()) {
                open_.pop_back();
                continue;
            }
            listing.visited = true;
            visit(*listing.it, listing.collect);
        }
        return std::move(result_);
    }

private:
    struct Listing {
        fs::path folder;
        fs::directory_iterator it;
        bool collect;          // false: below a refused folder, where only sizes are summed
        bool visited = false;  // the current entry is done
    };

    bool rules_excluded(const fs::path& path, bool is_folder) const { return is_excluded(rules_, path, is_folder); }

    bool accept(const fs::path& path, const WalkEntry& entry) const {
        return !callbacks_.accept_path || callbacks_.accept_path(path, entry);
    }

    // true: go on.
    bool report(const fs::path& path, const std::error_code& error) {
        if (callbacks_.on_error && callbacks_.on_error(path, error) == WalkStep::go_on) return true;
        result_.error = error;
        return false;
    }

    bool enter(const fs::path& folder, bool collect) {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) return !collect || report(folder, ec);
        open_.push_back({folder, std::move(it), collect});
        return true;
    }

    void visit(const fs::directory_entry& entry, bool collect) {
        const fs::path& path = entry.path();
        const auto kind = entry_kind(entry);
        if (!kind) {
            if (collect) report(path, kind.error());
            return;
        }
        if (*kind == EntryKind::link) {
            // Never packed, but the size test follows it.
            if (const auto target = stat_path(path, true);
                target && target->kind == FileKind::regular && !rules_excluded(path, false))
                result_.size_estimate += target->size;
            return;
        }
        if (*kind == EntryKind::folder) {
            const fs::path folder = path;  // the listing that holds the entry may move
            enter(folder, collect && !rules_excluded(folder, true) && accept(folder, WalkEntry{true, nullptr}));
            return;
        }
        const auto info = stat_path(path, false);
        file(path, info ? &*info : nullptr, collect);
    }

    void file(const fs::path& path, const FileInfo* info, bool collect) {
        if (rules_excluded(path, false)) return;
        if (info && info->kind == FileKind::regular) result_.size_estimate += info->size;
        if (collect && accept(path, WalkEntry{false, info}) && callbacks_.on_file) callbacks_.on_file(path);
    }

    const SelectionRules& rules_;
    const WalkCallbacks& callbacks_;
    WalkResult result_;
    // One open listing per folder on the current branch keeps the order depth first.
    std::vector<Listing> open_;
};

}  // namespace

WalkResult walk_source(const SelectionRules& rules, const WalkCallbacks& callbacks) {
    return Walk(rules, callbacks).run();
}

std::uint64_t count_source_size(const SelectionRules& rules) {
    WalkCallbacks count_only;
    count_only.accept_path = [](const fs::path&, const WalkEntry&) { return false; };
    count_only.on_error = [](const fs::path&, const std::error_code&) { return WalkStep::go_on; };
    return walk_source(rules, count_only).size_estimate;
}
