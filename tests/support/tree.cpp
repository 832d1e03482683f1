/*
 * Puts a declared list of entries on disk and reads a folder back into the same kind of list, so
 * that a test can compare the two with ==. Paths in entries become native paths through utf8_path
 * and return through utf8_text, which keeps "/" as the separator on both sides. TempDir supplies
 * the unique folder such a tree can live in and deletes it at the end of its scope. Reading and
 * writing throw on failure, while the cleanup ignores errors.
 */
#include "support/tree.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/path_text.h"

namespace fs = std::filesystem;

namespace test_tree {

void PrintTo(const Entry& e, std::ostream* os) {
    *os << e.path;
    if (e.kind == Entry::Kind::file) *os << " = \"" << e.content << '"';
    if (e.kind == Entry::Kind::link) *os << " -> " << e.content;
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + utf8_text(file));
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + utf8_text(file));
}

fs::path utf8_path(std::string_view text) { return path_from_text(text); }

std::string utf8_text(const fs::path& path) {
    std::string text = path_text(path);
#ifdef _WIN32
    // Done on Windows only: elsewhere a backslash is an ordinary character in a file name.
    std::replace(text.begin(), text.end(), '\\', '/');
#endif
    return text;
}

bool links_possible(const fs::path& folder) {
    std::error_code ec;
    fs::create_symlink("target", folder / "link_probe", ec);
    if (ec) return false;
    fs::remove(folder / "link_probe", ec);
    return true;
}

void make_tree(const fs::path& root, const Tree& entries) {
    fs::create_directories(root);
    for (const Entry& e : entries) {
        // Joining an absolute path would replace root, so a leading "/" is dropped: "/a.txt" ends
        // up as a.txt below root.
        const fs::path target = root / utf8_path(e.path).relative_path();
        switch (e.kind) {
        case Entry::Kind::folder:
            fs::create_directories(target);
            break;
        case Entry::Kind::file:
            fs::create_directories(target.parent_path());
            write_file(target, e.content);
            break;
        case Entry::Kind::link:
            fs::create_directories(target.parent_path());
            fs::create_symlink(utf8_path(e.content), target);
            break;
        }
    }
}

Tree read_tree(const fs::path& root) {
    Tree tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = utf8_text(it->path().lexically_relative(root));
        // Must come before is_directory, which follows links and would report a link to a folder
        // as a folder.
        if (it->is_symlink())
            tree.emplace_back(relative, link(utf8_text(fs::read_symlink(it->path()))));
        else if (it->is_directory())
            tree.emplace_back(relative, dir);
        else
            tree.emplace_back(relative, read_file(it->path()));
    }
    // Directory order is unspecified, and Tree comparison depends on order. Expected lists need
    // this byte order too: "docs.txt" comes before "docs/", as "." sorts below "/".
    std::sort(tree.begin(), tree.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    return tree;
}

// Goes through read_tree, so the result is already sorted, and a file that can't be read throws
// here too.
std::vector<std::string> list_files(const fs::path& root) {
    std::vector<std::string> files;
    for (const Entry& e : read_tree(root))
        if (e.kind == Entry::Kind::file) files.push_back(e.path);
    return files;
}

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    path_ = fs::temp_directory_path() /
            ("ostrivo_test_" + std::to_string(random()) + "_" + std::to_string(stamp) + "_" + std::to_string(counter++));
    fs::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may take rights away; give them back so that everything can go.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Rights are restored before increment, which is when the iterator opens this folder.
        // Links are left out because permissions would act on their target, possibly outside
        // path_.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(path_, ec);
}

}  // namespace test_tree
