#include "backup/base_index.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// A key as its folder and last name, written the same way whatever the spelling: names
// joined by "/", empty and "." names left out.
struct SplitKey {
    std::string folder;
    std::string name;
};

SplitKey split_key(std::string_view key) {
    SplitKey out;
    KeyComponents parts(key);
    std::string_view part;
    while (parts.next(part)) {
        if (!out.name.empty()) {
            if (!out.folder.empty()) out.folder += '/';
            out.folder += out.name;
        }
        out.name.assign(part);
    }
    return out;
}

// The same split without copies for a key already written that way, as the keys a run
// writes on this system are.
std::optional<std::pair<std::string_view, std::string_view>> split_plain_key(std::string_view key) {
    std::size_t start = 0;
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i <= key.size(); ++i) {
        if (i < key.size() && key[i] != '/') {
            if (key[i] == '\\') return std::nullopt;
            continue;
        }
        const std::string_view part = key.substr(start, i - start);
        if (part.empty() || part == ".") return std::nullopt;
        if (i < key.size()) last = i;
        start = i + 1;
    }
    if (last == std::string_view::npos) return std::pair{std::string_view(), key};
    return std::pair{key.substr(0, last), key.substr(last + 1)};
}

}  // namespace

BaseIndex::BaseIndex(FileMap files) {
    // Folders are numbered as they come, items put in folder order by counting, and each
    // folder's names sorted on their own: no folder's text is compared more than once.
    struct Keyed {
        std::uint32_t folder;
        std::string name;
        FileMetadata metadata;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(files.size());
    std::vector<std::uint32_t> counts;
    const auto folder_number = [&](std::string_view folder) {
        auto it = folders_.find(folder);
        if (it == folders_.end()) {
            it = folders_.emplace(std::string(folder), Folder{static_cast<std::uint32_t>(counts.size()), 0}).first;
            counts.push_back(0);
        }
        ++counts[it->second.begin];
        return it->second.begin;
    };
    for (auto it = files.begin(); it != files.end(); it = files.erase(it)) {
        if (const auto plain = split_plain_key(it->first)) {
            keyed.push_back({folder_number(plain->first), std::string(plain->second), it->second});
        } else {
            SplitKey split = split_key(it->first);
            keyed.push_back({folder_number(split.folder), std::move(split.name), it->second});
        }
    }
    std::vector<std::uint32_t> starts(counts.size() + 1, 0);
    for (std::size_t f = 0; f < counts.size(); ++f) starts[f + 1] = starts[f] + counts[f];
    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
    items_.resize(keyed.size());
    for (Keyed& k : keyed) items_[next[k.folder]++] = Item{std::move(k.name), k.metadata};
    for (auto& [text, folder] : folders_) {
        const std::uint32_t number = folder.begin;
        folder = Folder{starts[number], starts[number + 1]};
        std::sort(items_.begin() + folder.begin, items_.begin() + folder.end,
                  [](const Item& a, const Item& b) { return a.name < b.name; });
    }
}

const BaseIndex::Folder* BaseIndex::folder(std::string_view relative) const {
    // Once per folder of the walk, so the spelling is settled the same way as the keys'.
    std::string as_key(relative);
    as_key += "/x";
    const auto it = folders_.find(split_key(as_key).folder);
    return it == folders_.end() ? nullptr : &it->second;
}

const FileMetadata* BaseIndex::find(const Folder* folder, std::string_view name) const {
    if (!folder) return nullptr;
    const auto first = items_.begin() + folder->begin, last = items_.begin() + folder->end;
    const auto it = std::lower_bound(first, last, name, [](const Item& item, std::string_view n) { return item.name < n; });
    return it != last && it->name == name ? &it->metadata : nullptr;
}

const FileMetadata* BaseIndex::find(std::string_view key) const {
    const SplitKey split = split_key(key);
    const auto it = folders_.find(split.folder);
    return it == folders_.end() ? nullptr : find(&it->second, split.name);
}
