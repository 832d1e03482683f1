/*
 * Replaces a file's content by writing a temporary file in the target's folder, flushing and
 * closing it, then renaming it over the target, so that a reader finds either the old content or
 * the new. The flush has to precede the rename, or a crash could leave the target's name on
 * incomplete data. A failure up to and including the rename removes the temporary file and leaves
 * the target as it was. Flushing the folder afterwards is best effort, and its failure is not
 * reported.
 */
#include "platform/atomic_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/fault_injection.h"

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// A short name of its own beside the target, created exclusively: a name derived from the
// target's could pass the file system's length limit when the target's is near it.
int create_temp(const std::filesystem::path& folder, std::filesystem::path& temp) {
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep concurrent writers apart; a name that exists all the same, say
    // left by an earlier process with this id, is skipped.
    for (;;) {
        temp = folder / (".ostrivo-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".tmp");
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
}

int sync_with_faults(int fd) {
    if (auto fault = injected_fault(FaultPoint::fsync)) {
        // Callers fetch the error from errno, as after a real failure.
        errno = fault->value();
        return -1;
    }
    return ::fsync(fd);
}

int rename_with_faults(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (auto fault = injected_fault(FaultPoint::rename)) {
        errno = fault->value();
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

// Flushes the folder entry too, so the rename itself survives a crash.
void sync_folder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path, which open would refuse.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::string_view bytes) {
    std::filesystem::path temp;
    const int fd = create_temp(target.parent_path().empty() ? "." : target.parent_path(), temp);
    if (fd < 0) return std::unexpected(last_error());
    std::size_t done = 0;
    // Asked once per file rather than per write, so empty content can fail here too.
    if (auto fault = injected_fault(FaultPoint::write)) {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(*fault);
    }
    // A write may take less than asked: if 4 of 10 bytes go, the next round offers the 6 from
    // offset 4.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, since close and unlink may change errno.
            const auto err = last_error();
            ::close(fd);
            ::unlink(temp.c_str());
            return std::unexpected(err);
        }
        done += static_cast<std::size_t>(n);
    }
    if (sync_with_faults(fd) != 0) {
        const auto err = last_error();
        ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(err);
    }
    if (::close(fd) != 0) {
        const auto err = last_error();
        ::unlink(temp.c_str());
        return std::unexpected(err);
    }
    if (rename_with_faults(temp, target) != 0) {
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
    const int rc = sync_with_faults(fd);
    const auto err = last_error();
    ::close(fd);
    if (rc != 0) return std::unexpected(err);
    return {};
}

// Flushes only the rename; for the new content to survive a crash, the source must have been
// flushed before, as sync_file does.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& from,
                                                  const std::filesystem::path& to) {
    if (rename_with_faults(from, to) != 0) return std::unexpected(last_error());
    sync_folder(to.parent_path());
    return {};
}
