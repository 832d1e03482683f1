// What the restore dialog shows besides its log: the archives of the backup folder as
// restore points, and the tree of files the chosen point would restore with the user's
// checks on it. Both are read off the GUI thread; the checks live on the GUI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/background_read.h"
#include "restore/archive_list.h"
#include "restore/restore_point.h"
#include "restore/restore_selection.h"
#include "restore/restore_tree.h"

struct ArchiveListing {
    std::string folder;
    ArchiveListArea area;
    std::vector<RestorePoint> points;  // one per line of the area
};

// The list area and the points, with the light sidecar reader.
ArchiveListing read_archive_listing(const std::string& folder);

// The files a point restores, in preorder: a folder's contents follow it, and its subtree
// ends at subtree_end.
struct BrowseNode {
    std::string name;
    std::string path;
    std::uint64_t size = 0;  // a folder: everything in it
    std::optional<FileTime> modified;
    bool is_dir = false;
    int depth = 0;
    std::size_t subtree_end = 0;
};

struct BrowseTree {
    std::string key;    // folder and point it was read for
    std::string error;  // why the headers could not be read
    std::vector<BrowseNode> nodes;
    std::uint64_t total_size = 0;
};

BrowseTree build_browse_tree(std::vector<TreeEntry> entries);

// Reads the headers of the point's chain (the whole folder when point is empty).
BrowseTree read_browse_tree(const std::string& folder, const std::string& point);

// The user's checks and open folders on one tree. A folder's box follows its contents:
// checked when all of them are, mixed when some are (an empty folder has a box of its own).
class BrowseChecks {
public:
    enum class Mark { off, on, mixed };

    // Nothing checked, every folder closed.
    void reset(const BrowseTree& tree);
    std::size_t size() const { return checked_.size(); }
    Mark mark(std::size_t node) const;
    // Checks the node with everything below it, or clears it when it is checked.
    void toggle(const BrowseTree& tree, std::size_t node);
    bool any() const { return checked_count_ > 0; }

    // The checked files and folders as a selection (everything when nothing is checked).
    RestoreSelection selection(const BrowseTree& tree) const;

    bool is_open(std::size_t node) const { return open_[node] != 0; }
    void set_open(std::size_t node, bool open) {
        open_[node] = open ? 1 : 0;
        rows_valid_ = false;
    }

    // The rows to draw: the open part of the tree, or with a filter every entry whose path
    // holds it (letter case aside). Kept until a folder opens or closes or the filter changes.
    const std::vector<std::size_t>& rows(const BrowseTree& tree, const std::string& filter);

private:
    void recount();
    std::vector<char> checked_, open_, leaf_;
    std::vector<std::size_t> parent_;
    std::vector<std::size_t> leaves_;          // files and empty folders in each subtree
    std::vector<std::size_t> checked_leaves_;  // those of them checked
    std::size_t checked_count_ = 0;
    std::vector<std::size_t> rows_;
    std::string rows_filter_;
    bool rows_valid_ = false;
};

// "1,5 MB", "812 Bytes": sizes as the dialog shows them.
std::string size_text(std::uint64_t bytes);
