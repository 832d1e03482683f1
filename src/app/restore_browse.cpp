/*
 * Reads a backup folder into a list of archives, and a restore point into a preorder tree, then
 * tracks checks and open folders on that tree by node index. Each node stores where its subtree
 * ends, so checking or skipping a folder works on an index range without recursion. BrowseChecks
 * keeps arrays parallel to the tree's nodes, so reset() has to run for each new tree before the
 * other methods are given it. Read failures come back as text in the result, in the heading or in
 * the error field.
 */
#include "app/restore_browse.h"

#include <algorithm>
#include <cstdio>

#include "platform/path_text.h"

ArchiveListing read_archive_listing(const std::string& folder) {
    ArchiveListing listing{folder, {}, {}};
    const auto path = path_from_text(folder);
    const auto archives = list_archives(path);
    if (!archives) {
        listing.area.heading = kArchiveListErrorText;
        return listing;
    }
    if (archives->empty()) {
        listing.area.heading = kNoArchivesText;
        return listing;
    }
    const SidecarReader reader = light_sidecar_reader();
    listing.area.heading = std::to_string(archives->size()) + " Archive gefunden:";
    listing.area.lines.reserve(archives->size());
    for (const auto& archive : *archives) listing.area.lines.push_back(archive_line_text(archive_list_line(archive, reader)));
    listing.points = restore_points(*archives, reader);
    return listing;
}

// Expects every folder before its contents and "/" between path parts. For the folder a, the file
// a/x of 10 bytes and the file b of 5, node a ends with size 10 and subtree_end 2, b sits at index
// 2, and total_size is 15.
BrowseTree build_browse_tree(std::vector<TreeEntry> entries) {
    BrowseTree tree;
    tree.nodes.reserve(entries.size());
    std::vector<std::size_t> open;  // the folders on the path of the current node
    for (TreeEntry& e : entries) {
        const int depth = static_cast<int>(std::count(e.path.begin(), e.path.end(), '/'));
        // A node at depth d has d folders above it, so any further open folder ended just before
        // this node.
        while (static_cast<int>(open.size()) > depth) {
            tree.nodes[open.back()].subtree_end = tree.nodes.size();
            open.pop_back();
        }
        BrowseNode node;
        const std::size_t slash = e.path.rfind('/');
        node.name = slash == std::string::npos ? e.path : e.path.substr(slash + 1);
        // Moved only after the name has been cut from it.
        node.path = std::move(e.path);
        node.size = e.is_dir ? 0 : e.size;
        node.modified = e.modified;
        node.is_dir = e.is_dir;
        node.depth = depth;
        // A folder adds 0 here, so each file's size counts exactly once in every folder above it.
        for (std::size_t f : open) tree.nodes[f].size += node.size;
        tree.total_size += node.size;
        node.subtree_end = tree.nodes.size() + 1;
        tree.nodes.push_back(std::move(node));
        if (e.is_dir) open.push_back(tree.nodes.size() - 1);
    }
    // Folders still open after the last entry reach to the end of the list.
    for (std::size_t f : open) tree.nodes[f].subtree_end = tree.nodes.size();
    return tree;
}

BrowseTree read_browse_tree(const std::string& folder, const std::string& point) {
    BrowseTree tree;
    const auto archives = list_archives(path_from_text(folder));
    if (!archives) {
        tree.error = archives.error();
    } else {
        // With no point given, the chain stays the full list of archives.
        std::vector<std::filesystem::path> chain = *archives;
        if (!point.empty()) {
            const auto points = restore_points(*archives, light_sidecar_reader());
            const auto found = find_restore_point(points, point);
            if (found)
                chain = restore_chain(points, *found);
            else
                tree.error = found.error();
        }
        if (tree.error.empty()) {
            auto entries = restore_tree(chain);
            if (entries)
                tree = build_browse_tree(std::move(*entries));
            else
                tree.error = sevenz::error_text(entries.error());
        }
    }
    // Set last, because the assignment from build_browse_tree() replaces the whole tree. A failed
    // read gets its key too, so its error can be matched to the request.
    tree.key = folder + '\n' + point;
    return tree;
}

void BrowseChecks::reset(const BrowseTree& tree) {
    const std::size_t n = tree.nodes.size();
    checked_.assign(n, 0);
    open_.assign(n, 0);
    // The value n, one past the last index, marks a node without a parent.
    parent_.assign(n, n);
    leaves_.assign(n, 0);
    leaf_.assign(n, 0);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < n; ++i) {
        while (!open.empty() && tree.nodes[open.back()].subtree_end <= i) open.pop_back();
        if (!open.empty()) parent_[i] = open.back();
        if (tree.nodes[i].is_dir) open.push_back(i);
    }
    // Children have higher indices than their folder, so going backward a node's count is complete
    // before it is added to its parent's.
    for (std::size_t i = n; i-- > 0;) {
        leaf_[i] = tree.nodes[i].subtree_end == i + 1;  // a file, or an empty folder
        if (leaf_[i]) leaves_[i] = 1;
        if (parent_[i] < n) leaves_[parent_[i]] += leaves_[i];
    }
    // rows() compares only the filter, so without this it would return the rows of the previous
    // tree.
    rows_valid_ = false;
    recount();
}

BrowseChecks::Mark BrowseChecks::mark(std::size_t node) const {
    if (checked_leaves_[node] == 0) return Mark::off;
    return checked_leaves_[node] == leaves_[node] ? Mark::on : Mark::mixed;
}

void BrowseChecks::toggle(const BrowseTree& tree, std::size_t node) {
    // A mixed folder becomes fully checked; only a fully checked one is cleared.
    const bool on = mark(node) != Mark::on;
    std::fill(checked_.begin() + static_cast<std::ptrdiff_t>(node),
              checked_.begin() + static_cast<std::ptrdiff_t>(tree.nodes[node].subtree_end), on ? 1 : 0);
    recount();
}

// Subtrees are ranges behind their folder, so one backward pass adds each node's count to
// its parent's.
void BrowseChecks::recount() {
    const std::size_t n = checked_.size();
    checked_leaves_.assign(n, 0);
    checked_count_ = 0;
    for (std::size_t i = n; i-- > 0;) {
        // Only leaves count. After checking a folder and clearing one of its files, the folder's
        // own checked_ entry is still 1, but its mark is derived from the leaf counts.
        if (leaf_[i] && checked_[i]) {
            checked_leaves_[i] = 1;
            ++checked_count_;
        }
        if (parent_[i] < n) checked_leaves_[parent_[i]] += checked_leaves_[i];
    }
}

// A fully checked folder is added as one path and its contents are skipped; a mixed one is
// entered. If one of two files in a is checked, only that file's path is added, not a.
RestoreSelection BrowseChecks::selection(const BrowseTree& tree) const {
    RestoreSelection selection;
    for (std::size_t i = 0; i < tree.nodes.size();) {
        const Mark m = mark(i);
        if (m == Mark::on) {
            selection.add_path(tree.nodes[i].path);
            i = tree.nodes[i].subtree_end;
        } else if (m == Mark::off) {
            i = tree.nodes[i].subtree_end;
        } else {
            ++i;
        }
    }
    return selection;
}

namespace {

// Folds ASCII letters only; the bytes of other UTF-8 characters compare as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool holds(const std::string& text, const std::string& lowered_filter) {
    return std::search(text.begin(), text.end(), lowered_filter.begin(), lowered_filter.end(),
                       [](char a, char b) { return lower(a) == b; }) != text.end();
}

}  // namespace

// The returned reference points at the member rows_, whose contents change when a later call
// rebuilds it.
const std::vector<std::size_t>& BrowseChecks::rows(const BrowseTree& tree, const std::string& filter) {
    if (rows_valid_ && rows_filter_ == filter) return rows_;
    rows_valid_ = true;
    rows_filter_ = filter;
    std::vector<std::size_t>& out = rows_;
    out.clear();
    if (!filter.empty()) {
        std::string lowered = filter;
        for (char& c : lowered) c = lower(c);
        // A filter looks at every node and ignores open_, so matches inside closed folders appear
        // as well.
        for (std::size_t i = 0; i < tree.nodes.size(); ++i)
            if (holds(tree.nodes[i].path, lowered)) out.push_back(i);
        return out;
    }
    for (std::size_t i = 0; i < tree.nodes.size();) {
        out.push_back(i);
        // A closed folder is listed itself, and the walk then jumps past its subtree.
        i = tree.nodes[i].is_dir && !open_[i] ? tree.nodes[i].subtree_end : i + 1;
    }
    return out;
}

// 1536 bytes become 1.5 and read "1,5 KB". Division stops at TB, so larger sizes show as a higher
// number of TB.
std::string size_text(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " Bytes";
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    std::string out = text;
    std::replace(out.begin(), out.end(), '.', ',');  // German decimal comma, as the dialog's other texts
    return out;
}
