/*
 * Owns one descriptor of a regular file opened for reading. An InputFile comes from open_regular,
 * moves from owner to owner without being copied, and closes its descriptor on destruction, with
 * -1 marking an object that holds none. Sequential reads share the kernel's file position, while
 * positioned reads, size and stat leave it alone and so can be mixed with them.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/fault_injection.h"
#include "platform/posix/statx_info.h"

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

}  // namespace

// With no_follow, a symbolic link as the last part of the path makes the open fail; links in the
// folders before it are still followed.
std::expected<InputFile, std::error_code> InputFile::open_regular(const std::filesystem::path& path, bool no_follow) {
    if (auto fault = injected_fault(FaultPoint::open)) return std::unexpected(*fault);
    // Non-blocking open, so that a FIFO without writer cannot hang the caller; only regular
    // files are read (a FIFO or device could block forever or never end).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0));
    if (fd < 0) return std::unexpected(last_error());
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const auto err = S_ISDIR(st.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                             : std::make_error_code(std::errc::not_supported);
        ::close(fd);
        return std::unexpected(err);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return InputFile(fd);
}

InputFile::InputFile(InputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        // The old descriptor must go before the new one is taken over, or it would leak. The
        // self-check keeps a self-move from closing the descriptor it retains.
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

InputFile::~InputFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// Makes one successful read call at most, so a count below out.size() is not yet the end of the
// file; for a non-empty span, 0 is.
std::expected<std::size_t, std::error_code> InputFile::read(std::span<std::uint8_t> out) {
    if (auto fault = injected_fault(FaultPoint::read)) return std::unexpected(*fault);
    for (;;) {
        const ssize_t n = ::read(static_cast<int>(handle_), out.data(), out.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(last_error());
    }
}

// Loops until the span is full or the file ends. With 100 bytes in the file, offset 90 and a span
// of 16, the first pread gives 10, the next gives 0 at offset 100, and 10 is returned. An error
// discards the count reached so far.
std::expected<std::size_t, std::error_code> InputFile::read_at(std::uint64_t offset,
                                                               std::span<std::uint8_t> out) const {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::pread(static_cast<int>(handle_), out.data() + done, out.size() - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        // Without this the loop would spin forever at the end of the file.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::expected<std::uint64_t, std::error_code> InputFile::size() const {
    struct stat st {};
    if (::fstat(static_cast<int>(handle_), &st) != 0) return std::unexpected(last_error());
    return static_cast<std::uint64_t>(st.st_size);
}

// AT_EMPTY_PATH makes statx describe the open descriptor itself, so renaming the file after the
// open changes nothing here.
std::expected<FileInfo, std::error_code> InputFile::stat() const {
    return statx_at(static_cast<int>(handle_), "", AT_EMPTY_PATH);
}
