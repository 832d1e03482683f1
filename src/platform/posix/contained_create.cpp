#include "platform/contained_create.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd) {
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

std::expected<Fd*, std::error_code> walk(Fd& dir, std::span<const std::string> parts) {
    for (const auto& part : parts) {
        const int fd = open_or_make_folder(dir.get(), part);
        if (fd < 0) return std::unexpected(folder_error(dir.get(), part));
        dir.reset(fd);
    }
    return &dir;
}

}  // namespace

std::expected<void, std::error_code> create_folders_inside(const std::filesystem::path& root,
                                                           std::span<const std::string> parts) {
    Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return std::unexpected(last_error());
    auto walked = walk(dir, parts);
    if (!walked) return std::unexpected(walked.error());
    return {};
}

std::expected<OutputFile, std::error_code> create_file_inside(const std::filesystem::path& root,
                                                              std::span<const std::string> folders,
                                                              const std::string& name) {
    Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return std::unexpected(last_error());
    auto walked = walk(dir, folders);
    if (!walked) return std::unexpected(walked.error());
    const int fd = ::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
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
