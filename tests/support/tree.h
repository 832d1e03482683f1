// Folder trees for tests, declared as data:
//   make_tree(root, {{"docs/a.txt", "text"}, {"empty/", dir}, {"to_a", link("docs/a.txt")}});
// and read back in the same form for comparison. Paths use "/"; a folder's path ends in "/".
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace test_tree {

struct Dir {};
inline constexpr Dir dir{};

struct Link {
    std::string target;
};
inline Link link(std::string target) { return Link{std::move(target)}; }

struct Entry {
    enum class Kind { file, folder, link };
    std::string path;
    Kind kind = Kind::file;
    std::string content;  // file bytes, or the link's target

    Entry(std::string p, std::string text) : path(std::move(p)), content(std::move(text)) {}
    Entry(std::string p, const char* text) : path(std::move(p)), content(text) {}
    Entry(std::string p, Dir) : path(std::move(p)), kind(Kind::folder) {
        if (!path.ends_with('/')) path += '/';
    }
    Entry(std::string p, Link l) : path(std::move(p)), kind(Kind::link), content(std::move(l.target)) {}

    friend bool operator==(const Entry&, const Entry&) = default;
    friend void PrintTo(const Entry& e, std::ostream* os);
};

using Tree = std::vector<Entry>;

// Creates the entries below root (parent folders as needed); files are written as given.
void make_tree(const std::filesystem::path& root, const Tree& entries);

// Every entry below root, sorted by path: folders (with "/"), files with their bytes, links
// with their targets (not followed).
Tree read_tree(const std::filesystem::path& root);

// Relative "/" paths of the files below root only, sorted.
std::vector<std::string> list_files(const std::filesystem::path& root);

std::string read_file(const std::filesystem::path& file);

// Test paths are spelled in UTF-8 with "/" separators on every system: a relative path
// from such text, and the text of a path (Windows reads plain narrow strings in its code page).
std::filesystem::path utf8_path(std::string_view text);
std::string utf8_text(const std::filesystem::path& path);

// Whether symbolic links can be made in folder (not with MinGW's std::filesystem, nor under
// Wine, which keeps no reparse points).
bool links_possible(const std::filesystem::path& folder);
void write_file(const std::filesystem::path& file, const std::string& bytes);

// A fresh empty folder under the system's temporary folder, removed with everything in it
// when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

private:
    std::filesystem::path path_;
};

}  // namespace test_tree
