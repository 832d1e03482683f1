#include "platform/contained_create.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

}  // namespace

struct ContainedTree::State {
    Fd root;
    std::vector<std::string> names;  // the held path below the root
    std::vector<Fd> held;            // held[i]: the folder root/names[0..i]
    Fd deep;                         // the folder of the last walk past max_held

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
};

ContainedTree::ContainedTree(std::unique_ptr<State> state) : state_(std::move(state)) {}
ContainedTree::ContainedTree(ContainedTree&&) noexcept = default;
ContainedTree& ContainedTree::operator=(ContainedTree&&) noexcept = default;
ContainedTree::~ContainedTree() = default;

std::expected<ContainedTree, std::error_code> ContainedTree::open(const std::filesystem::path& root) {
    Fd fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(last_error());
    auto state = std::make_unique<State>();
    state->root = std::move(fd);
    return ContainedTree(std::move(state));
}

std::expected<void, std::error_code> ContainedTree::create_folders(std::span<const std::string> parts) {
    auto dir = state_->walk(parts);
    if (!dir) return std::unexpected(dir.error());
    return {};
}

std::expected<OutputFile, std::error_code> ContainedTree::create_file(std::span<const std::string> folders,
                                                                      const std::string& name) {
    auto dir = state_->walk(folders);
    if (!dir) return std::unexpected(dir.error());
    // A file made here and now is a regular file of ours: no further checks needed.
    int fd = ::openat(*dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return OutputFile::adopt(fd);
    if (errno != EEXIST) return std::unexpected(last_error());
    fd = ::openat(*dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == ELOOP) return std::unexpected(std::make_error_code(std::errc::too_many_symbolic_link_levels));
        return std::unexpected(last_error());
    }
    // A FIFO or device of that name would block or write elsewhere: only regular files
    // (opened non-blocking so a FIFO without reader fails instead of hanging).
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return OutputFile::adopt(fd);
}
