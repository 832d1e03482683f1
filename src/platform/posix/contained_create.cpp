#include "platform/contained_create.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <random>
#include <unordered_set>
#include <vector>

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// Folders deeper than this are walked again for each entry rather than held open.
constexpr std::size_t max_held = 64;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Opens the folder name inside dir without following a link, creating it when missing.
int open_or_make_folder(int dir, const std::string& name) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT) return fd;
        if (::mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    }
    return -1;
}

// A link in the way reports ELOOP from O_NOFOLLOW, or ENOTDIR with O_DIRECTORY on some
// systems; both become the link error when the entry really is a link.
std::error_code folder_error(int dir, const std::string& name) {
    const auto err = last_error();
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return err;
}

// The listing of the folder dir/name, reached without following a link.
DIR* open_listing(int dir, const std::string& name) {
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) ::close(fd);
    return listing;
}

// Whether the folder dir/name, and everything in it, may be replaced; parts is its path
// below the root on entry and on return. Links and other special files never may.
bool folder_replaceable(int dir, const std::string& name, std::vector<std::string>& parts,
                        const ContainedTree::MayReplace& may_replace) {
    if (!may_replace(parts)) return false;
    DIR* listing = open_listing(dir, name);
    if (listing == nullptr) return false;
    const int fd = ::dirfd(listing);
    bool ok = true;
    while (ok) {
        errno = 0;
        const dirent* item = ::readdir(listing);
        if (item == nullptr) {
            ok = errno == 0;
            break;
        }
        const std::string child = item->d_name;
        if (child == "." || child == "..") continue;
        struct stat st {};
        parts.push_back(child);
        if (::fstatat(fd, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            ok = false;
        else if (S_ISDIR(st.st_mode))
            ok = folder_replaceable(fd, child, parts, may_replace);
        else
            ok = S_ISREG(st.st_mode) && may_replace(parts);
        parts.pop_back();
    }
    ::closedir(listing);
    return ok;
}

// Removes the folder dir/name with everything in it, without following links.
bool remove_folder(int dir, const std::string& name) {
    DIR* listing = open_listing(dir, name);
    if (listing == nullptr) return false;
    const int fd = ::dirfd(listing);
    std::vector<std::string> children;
    while (const dirent* item = ::readdir(listing)) {
        const std::string child = item->d_name;
        if (child != "." && child != "..") children.push_back(child);
    }
    bool ok = true;
    for (const auto& child : children) {
        if (::unlinkat(fd, child.c_str(), 0) == 0) continue;
        if (errno != EISDIR && errno != EPERM) {
            ok = false;
            continue;
        }
        ok = remove_folder(fd, child) && ok;
    }
    ::closedir(listing);
    return ok && ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0;
}

// Temporary names unlikely to meet another process's: a random start per process, then
// counted; one that exists all the same is skipped.
std::string next_temporary_name() {
    static const std::uint64_t base = [] {
        std::random_device seed;
        return (std::uint64_t{seed()} << 32) ^ seed() ^ static_cast<std::uint64_t>(::getpid());
    }();
    static std::atomic<std::uint64_t> counter{0};
    char text[40];
    std::snprintf(text, sizeof text, ".ostrivo-%016llx.tmp",
                  static_cast<unsigned long long>(base + counter.fetch_add(1, std::memory_order_relaxed)));
    return text;
}

bool is_temporary_name(const char* name) {
    static constexpr std::string_view head = ".ostrivo-", tail = ".tmp";
    const std::string_view text(name);
    if (text.size() != head.size() + 16 + tail.size() || !text.starts_with(head) || !text.ends_with(tail)) return false;
    return std::all_of(text.begin() + head.size(), text.end() - tail.size(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Removes what an extraction that was stopped midway left in dir: regular files with one
// link whose names are exactly of the temporary kind. Failures change nothing for the entry.
void sweep_temporaries(int dir) {
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* listing = ::fdopendir(fd);
    if (listing == nullptr) {
        ::close(fd);
        return;
    }
    std::vector<std::string> left;
    while (const dirent* item = ::readdir(listing))
        if (is_temporary_name(item->d_name)) left.emplace_back(item->d_name);
    ::closedir(listing);
    for (const auto& name : left) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1)
            ::unlinkat(dir, name.c_str(), 0);
    }
}

// Names that differ only in the case of ASCII letters are one folder on some file systems.
std::string folder_key(std::span<const std::string> parts) {
    std::string out;
    for (const auto& part : parts) {
        for (char c : part) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        out += '/';
    }
    return out;
}

}  // namespace

struct StagedFile::State {
    Fd dir;
    std::string temporary;  // empty when the file was made under its own name
    std::string name;
    std::vector<std::string> parts;  // the place below the root
    bool made = false;               // a file was made, under its name or the temporary one
    bool placed = false;
};

StagedFile::StagedFile(OutputFile file, std::unique_ptr<State> state)
    : file_(std::move(file)), state_(std::move(state)) {}
StagedFile::StagedFile(StagedFile&&) noexcept = default;

StagedFile& StagedFile::operator=(StagedFile&& other) noexcept {
    if (this != &other) {
        discard();
        file_ = std::move(other.file_);
        state_ = std::move(other.state_);
    }
    return *this;
}

StagedFile::~StagedFile() { discard(); }

void StagedFile::discard() noexcept {
    (void)file_.close();
    if (state_ && state_->made && !state_->placed) {
        // A file made under its own name had nothing there before it, so nothing is left.
        const std::string& made = state_->temporary.empty() ? state_->name : state_->temporary;
        ::unlinkat(state_->dir.get(), made.c_str(), 0);
    }
    state_.reset();
}

struct ContainedTree::State {
    Fd root;
    MayReplace may_replace;
    std::vector<std::string> names;  // the held path below the root
    std::vector<Fd> held;            // held[i]: the folder root/names[0..i]
    Fd deep;                         // the folder of the last walk past max_held
    std::unordered_set<std::string> swept;  // folders cleared of left temporary files

    // A file at dir/parts.back() that stands where a folder is wanted goes, when it may.
    bool replace_file_by_folder(int dir, std::span<const std::string> parts) {
        const int err = errno;
        struct stat st {};
        if (may_replace && ::fstatat(dir, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && may_replace(parts) && ::unlinkat(dir, parts.back().c_str(), 0) == 0)
            return true;
        errno = err;
        return false;
    }

    // The folder root/parts..., opened or made; valid until the next walk.
    std::expected<int, std::error_code> walk(std::span<const std::string> parts) {
        std::size_t same = 0;
        while (same < names.size() && same < parts.size() && names[same] == parts[same]) ++same;
        names.resize(same);
        held.resize(same);
        deep.reset();
        int dir = same == 0 ? root.get() : held.back().get();
        for (std::size_t i = same; i < parts.size(); ++i) {
            Fd next(open_or_make_folder(dir, parts[i]));
            if (next.get() < 0 && errno == ENOTDIR && replace_file_by_folder(dir, parts.first(i + 1)))
                next.reset(open_or_make_folder(dir, parts[i]));
            if (next.get() < 0) return std::unexpected(folder_error(dir, parts[i]));
            dir = next.get();
            if (held.size() < max_held) {
                names.push_back(parts[i]);
                held.push_back(std::move(next));
            } else {
                deep = std::move(next);
            }
        }
        return dir;
    }

    // Makes way at dir/name for a file; what is there must be a file, or a folder that may go.
    // st: what was there, all zero for nothing.
    std::expected<void, std::error_code> make_way(int dir, const std::string& name,
                                                  const std::vector<std::string>& parts, struct stat& st) {
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) return std::unexpected(last_error());
            st = {};
            return {};
        }
        if (S_ISREG(st.st_mode)) return {};
        if (S_ISLNK(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
        // A FIFO or device of that name is not ours to replace.
        if (!S_ISDIR(st.st_mode)) return std::unexpected(std::make_error_code(std::errc::invalid_argument));
        std::vector<std::string> path = parts;
        if (!may_replace || !folder_replaceable(dir, name, path, may_replace))
            return std::unexpected(std::make_error_code(std::errc::is_a_directory));
        // The held folders may lie inside the one that goes.
        names.clear();
        held.clear();
        deep.reset();
        if (!remove_folder(dir, name)) return std::unexpected(last_error());
        return {};
    }
};

ContainedTree::ContainedTree(std::unique_ptr<State> state) : state_(std::move(state)) {}
ContainedTree::ContainedTree(ContainedTree&&) noexcept = default;
ContainedTree& ContainedTree::operator=(ContainedTree&&) noexcept = default;
ContainedTree::~ContainedTree() = default;

std::expected<ContainedTree, std::error_code> ContainedTree::open(const std::filesystem::path& root,
                                                                  MayReplace may_replace) {
    Fd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(last_error());
    auto state = std::make_unique<State>();
    state->root = std::move(fd);
    state->may_replace = std::move(may_replace);
    return ContainedTree(std::move(state));
}

std::expected<void, std::error_code> ContainedTree::create_folders(std::span<const std::string> parts) {
    auto dir = state_->walk(parts);
    if (!dir) return std::unexpected(dir.error());
    return {};
}

std::expected<StagedFile, std::error_code> ContainedTree::prepare(std::span<const std::string> folders,
                                                                  const std::string& name) {
    auto dir = state_->walk(folders);
    if (!dir) return std::unexpected(dir.error());
    if (state_->swept.insert(folder_key(folders)).second) sweep_temporaries(*dir);
    auto staged = std::make_unique<StagedFile::State>();
    staged->dir.reset(::fcntl(*dir, F_DUPFD_CLOEXEC, 0));
    if (staged->dir.get() < 0) return std::unexpected(last_error());
    staged->name = name;
    staged->parts.assign(folders.begin(), folders.end());
    staged->parts.push_back(name);
    return StagedFile(OutputFile(), std::move(staged));
}

std::expected<void, std::error_code> StagedFile::create() {
    State& s = *state_;
    const int dir = s.dir.get();
    // Nothing of that name yet is the usual case: the file is made under its own name, with
    // no rename to follow. Anything there at all, a link too, takes the temporary name.
    const int direct = ::openat(dir, s.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (direct >= 0) {
        file_ = OutputFile::adopt(direct);
        s.made = true;
        return {};
    }
    if (errno != EEXIST) return std::unexpected(last_error());
    for (int attempt = 0; attempt < 100; ++attempt) {
        s.temporary = next_temporary_name();
        const int fd = ::openat(dir, s.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // The new file keeps the owner and permissions of the file it is to replace, as it
            // would had that one been overwritten; where they cannot be carried over, it keeps
            // its own. Set on the open file, by the thread that makes it.
            struct stat old {};
            if (::fstatat(dir, s.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
                (void)::fchown(fd, old.st_uid, old.st_gid);
                (void)::fchmod(fd, old.st_mode & 0777);
            }
            file_ = OutputFile::adopt(fd);
            s.made = true;
            return {};
        }
        if (errno != EEXIST) break;
    }
    const auto err = errno == EEXIST ? std::make_error_code(std::errc::file_exists) : last_error();
    s.temporary.clear();
    return std::unexpected(err);
}

std::expected<void, std::error_code> ContainedTree::place(StagedFile& staged) {
    auto& s = *staged.state_;
    if (!s.made) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    if (auto closed = staged.file_.close(); !closed) {
        staged.discard();
        return closed;
    }
    if (s.temporary.empty()) {
        s.placed = true;
        return {};
    }
    const int dir = s.dir.get();
    struct stat old {};
    if (auto way = state_->make_way(dir, s.name, s.parts, old); !way) {
        staged.discard();
        return way;
    }
    // The name may have gone since the file was made; then it must still be free at the
    // rename, so that nothing that came meanwhile is replaced unseen.
    if (old.st_mode == 0) {
        if (::renameat2(dir, s.temporary.c_str(), dir, s.name.c_str(), RENAME_NOREPLACE) == 0) {
            s.placed = true;
            return {};
        }
        if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) {
            const auto err = last_error();
            staged.discard();
            return std::unexpected(err);
        }
        if (errno == EEXIST) {
            if (auto way = state_->make_way(dir, s.name, s.parts, old); !way) {
                staged.discard();
                return way;
            }
        }
    }
    // Swaps the name over to the new file; another link to the old one keeps the old content.
    if (::renameat(dir, s.temporary.c_str(), dir, s.name.c_str()) != 0) {
        const auto err = last_error();
        staged.discard();
        return std::unexpected(err);
    }
    s.placed = true;
    return {};
}
