#include "platform/atomic_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// Flushes the folder entry too, so the rename itself survives a crash.
void sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::string_view bytes) {
    std::filesystem::path temp = target;
    temp += ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(last_error());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const auto err = last_error();
            ::close(fd);
            ::unlink(temp.c_str());
            return std::unexpected(err);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const auto err = last_error();
        ::unlink(temp.c_str());
        return std::unexpected(err);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const auto err = last_error();
        ::unlink(temp.c_str());
        return std::unexpected(err);
    }
    sync_folder(target.parent_path());
    return {};
}

std::expected<void, std::error_code> sync_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(last_error());
    const int rc = ::fsync(fd);
    const auto err = last_error();
    ::close(fd);
    if (rc != 0) return std::unexpected(err);
    return {};
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_error());
    sync_folder(to.parent_path());
    return {};
}
