/*
 * Merges the headers of a chain of archives into one sorted list of what a restore would leave on
 * disk. The archives are read in the order given, oldest first, and a later entry overwrites an
 * earlier one with the same path. The merge map has no order, so the sort at the end puts folders
 * ahead of their contents.
 */
#include "restore/restore_tree.h"

#include <algorithm>
#include <unordered_map>

#include "archive/reader.h"
#include "common/local_time.h"

namespace {

// Component order: "/" sorts before every other character, so a folder's contents come
// right after it.
bool path_less(const std::string& a, const std::string& b) {
    // With plain byte order "a-b" would fall between "a" and "a/b", since '-' is 0x2D and '/' is
    // 0x2F.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i]) continue;
        if (a[i] == '/') return true;
        if (b[i] == '/') return false;
        // Compared as unsigned so that bytes of 0x80 and above sort after ASCII even where plain
        // char is signed.
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    // One path is a prefix of the other here, and the shorter goes first: "a" before "a/b".
    return a.size() < b.size();
}

}  // namespace

std::expected<std::vector<TreeEntry>, sevenz::ArchiveError> restore_tree(const std::vector<std::filesystem::path>& chain) {
    std::unordered_map<std::string, TreeEntry> merged;
    for (const auto& archive : chain) {
        auto entries = sevenz::list_entries(archive);
        if (!entries) return std::unexpected(entries.error());
        merged.reserve(merged.size() + entries->size());
        for (auto& e : *entries) {
            if (e.is_link) continue;
            const auto parts = sevenz::entry_path_parts(e.name);
            if (!parts) continue;
            std::string path;
            for (std::size_t k = 0; k < parts->size(); ++k) {
                if (k > 0) path += '/';
                path += (*parts)[k];
                if (k + 1 == parts->size()) break;
                // Folders on the way exist in the restored tree even where the archive
                // names only the file, and replace a file of an older archive there.
                auto [at, made] = merged.try_emplace(path, TreeEntry{path, 0, true, std::nullopt});
                if (!made && !at->second.is_dir) at->second = TreeEntry{path, 0, true, std::nullopt};
            }
            // Overwrites what an older archive, or a folder made up on the way to a file, put
            // there, so this entry's size and time win.
            merged.insert_or_assign(path, TreeEntry{path, e.size, e.is_dir, e.modified});
        }
    }
    std::vector<TreeEntry> out;
    out.reserve(merged.size());
    for (auto& [path, entry] : merged) out.push_back(std::move(entry));
    std::sort(out.begin(), out.end(), [](const TreeEntry& a, const TreeEntry& b) { return path_less(a.path, b.path); });
    return out;
}

std::string tree_time_text(const std::optional<FileTime>& time) {
    if (!time) return {};
    // The explicit cast permits a clock tick coarser than the file time's; the text stops at whole
    // seconds anyway.
    const auto since = std::chrono::duration_cast<std::chrono::system_clock::duration>(time->time_since_epoch());
    return format_local_time("%Y-%m-%d %H:%M:%S", std::chrono::system_clock::time_point(since));
}
