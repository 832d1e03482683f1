#include "backup/source_walk.h"

#include <vector>

namespace fs = std::filesystem;

namespace {

class Walk {
public:
    Walk(const SelectionRules& rules, const WalkCallbacks& callbacks)
        : rules_(rules),
          callbacks_(callbacks),
          any_rules_(!rules.exceptions.empty() || (rules.ignore_rules && !rules.ignore_rules->empty())) {}

    WalkResult run() {
        const fs::path& root = rules_.source_root;
        text_ = root.native();
        const auto info = stat_path(root, true);
        if (!info) {
            report(root, info.error());
            return std::move(result_);
        }
        if (info->kind != FileKind::directory) {
            file(0, 0, &*info, true);
            return std::move(result_);
        }
        const bool collect = !excluded(true) && accept(0, 0, WalkEntry{true, nullptr});
        auto listing = FolderListing::open(root);
        if (!listing) {
            if (collect) report(root, listing.error());
            return std::move(result_);
        }
        // Entries are named as a path joins them: a separator unless the root ends in one.
        const fs::path::string_type joined = (root / "x").native();
        root_size_ = joined.size() - 1;
        text_ = joined.substr(0, root_size_);
        open_.push_back({std::move(*listing), root.native().size(), root_size_, collect, ++serials_});

        while (!open_.empty() && !result_.error) {
            Listing& listing = open_.back();
            const auto more = listing.listing.next();
            if (!more) {
                // The folder's listing broke off: what follows in it is unknown.
                const bool collecting = listing.collect;
                const fs::path folder(text_.substr(0, listing.folder_size));
                open_.pop_back();
                if (collecting && !report(folder, more.error())) break;
                continue;
            }
            if (!*more) {
                open_.pop_back();
                continue;
            }
            text_.resize(listing.prefix);
            text_.append(listing.listing.entry().name);
            visit(listing);
        }
        return std::move(result_);
    }

private:
    struct Listing {
        FolderListing listing;
        std::size_t folder_size;  // the folder's own text, as its errors name it
        std::size_t prefix;       // where its entries' names begin
        bool collect;        // false: below a refused folder, where only sizes are summed
        std::size_t serial;
    };

    WalkPath path_at(std::size_t name_at, std::size_t serial) const {
        return WalkPath(text_, name_at, root_size_, serial);
    }

    // About the current entry; a path is built only where there are rules to ask.
    bool excluded(bool is_folder) const {
        return any_rules_ && is_excluded(rules_, fs::path(text_), is_folder);
    }

    bool accept(std::size_t name_at, std::size_t serial, const WalkEntry& entry) const {
        return !callbacks_.accept_path || callbacks_.accept_path(path_at(name_at, serial), entry);
    }

    // true: go on.
    bool report(const fs::path& path, const std::error_code& error) {
        if (callbacks_.on_error && callbacks_.on_error(path, error) == WalkStep::go_on) return true;
        result_.error = error;
        return false;
    }

    // The current entry of the listing on top; may open a listing above it.
    void visit(Listing& listing) {
        const ListedEntry& entry = listing.listing.entry();
        const std::size_t name_at = listing.prefix;
        const bool collect = listing.collect;
        if (!entry.kind) {
            if (collect) report(fs::path(text_), entry.kind.error());
            return;
        }
        switch (*entry.kind) {
            case ListedKind::link:
                // Never packed, but the size test follows it.
                if (const auto target = listing.listing.stat_target(entry.name);
                    target && target->kind == FileKind::regular && !excluded(false))
                    result_.size_estimate += target->size;
                return;
            case ListedKind::folder: {
                const bool collect_below = collect && !excluded(true) &&
                                           accept(name_at, listing.serial, WalkEntry{true, nullptr});
                auto below = listing.listing.open_folder(entry.name);
                if (!below) {
                    if (collect_below) report(fs::path(text_), below.error());
                    return;
                }
                const std::size_t folder_size = text_.size();
                text_.push_back(fs::path::preferred_separator);
                // The reference to listing ends here: the vector may move.
                open_.push_back({std::move(*below), folder_size, text_.size(), collect_below, ++serials_});
                return;
            }
            case ListedKind::other:
                file(name_at, listing.serial, entry.info ? &*entry.info : nullptr, collect);
                return;
        }
    }

    void file(std::size_t name_at, std::size_t serial, const FileInfo* info, bool collect) {
        if (excluded(false)) return;
        if (info && info->kind == FileKind::regular) result_.size_estimate += info->size;
        if (collect && accept(name_at, serial, WalkEntry{false, info}) && callbacks_.on_file)
            callbacks_.on_file(path_at(name_at, serial));
    }

    const SelectionRules& rules_;
    const WalkCallbacks& callbacks_;
    const bool any_rules_;
    WalkResult result_;
    // The path of the current entry; each open folder's text is a prefix of it.
    fs::path::string_type text_;
    std::size_t root_size_ = 0;
    std::size_t serials_ = 0;
    // One open listing per folder on the current branch keeps the order depth first.
    std::vector<Listing> open_;
};

}  // namespace

WalkResult walk_source(const SelectionRules& rules, const WalkCallbacks& callbacks) {
    return Walk(rules, callbacks).run();
}

std::uint64_t count_source_size(const SelectionRules& rules) {
    WalkCallbacks count_only;
    count_only.accept_path = [](const WalkPath&, const WalkEntry&) { return false; };
    count_only.on_error = [](const fs::path&, const std::error_code&) { return WalkStep::go_on; };
    return walk_source(rules, count_only).size_estimate;
}
