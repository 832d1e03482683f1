/*
 * Owns one descriptor of a file opened for writing. The two create functions differ only in the
 * flag they pass to a shared open, and adopt wraps a descriptor opened elsewhere. Writes go to the
 * kernel's file position, which seek moves; -1 marks an object that was closed or moved from. The
 * destructor closes silently, so a caller who needs to know about a failed close must call close()
 * first.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/fault_injection.h"
#include "platform/posix/posix_time.h"

namespace {

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

// The mode 0666 is narrowed by the process's umask, and matters only when the file is created.
std::expected<OutputFile, std::error_code> open_with(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
    if (fd < 0) return std::unexpected(last_error());
    return OutputFile::adopt(fd);
}

}  // namespace

// O_EXCL makes an existing path an error, even when it is a dangling symbolic link, so nothing is
// overwritten.
std::expected<OutputFile, std::error_code> OutputFile::create_new(const std::filesystem::path& path) {
    return open_with(path, O_EXCL);
}

std::expected<OutputFile, std::error_code> OutputFile::create_or_truncate(const std::filesystem::path& path) {
    return open_with(path, O_TRUNC);
}

// Ownership passes to the result: the caller must not close the descriptor afterwards.
OutputFile OutputFile::adopt(std::intptr_t native_handle) { return OutputFile(native_handle); }

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

OutputFile::~OutputFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::expected<void, std::error_code> OutputFile::write(std::span<const std::uint8_t> bytes) {
    // Without this check an empty write to a closed file would succeed, as the loop below never
    // runs.
    if (handle_ < 0) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    if (auto fault = injected_fault(FaultPoint::write)) return std::unexpected(*fault);
    std::size_t done = 0;
    // A write may take fewer bytes than offered: if 6 of 10 are taken, the next round offers the
    // remaining 4. On an error, the bytes already written stay in the file.
    while (done < bytes.size()) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<void, std::error_code> OutputFile::seek(std::uint64_t offset) {
    if (::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0)
        return std::unexpected(last_error());
    return {};
}

// Leaves the file position where it was, so after shrinking, a write without a seek can leave a
// gap of zeros.
std::expected<void, std::error_code> OutputFile::truncate(std::uint64_t size) {
    if (::ftruncate(static_cast<int>(handle_), static_cast<off_t>(size)) != 0) return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> OutputFile::reserve(std::uint64_t size) {
#ifdef FALLOC_FL_KEEP_SIZE
    // KEEP_SIZE sets blocks aside while the reported file size stays the same. A size of 0 is
    // refused by fallocate with an error.
    if (::fallocate(static_cast<int>(handle_), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0)
        return std::unexpected(last_error());
    return {};
#else
    (void)size;
    return std::unexpected(std::make_error_code(std::errc::operation_not_supported));
#endif
}

std::expected<void, std::error_code> OutputFile::sync() {
    if (auto fault = injected_fault(FaultPoint::fsync)) return std::unexpected(*fault);
    if (::fsync(static_cast<int>(handle_)) != 0) return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> OutputFile::set_times(std::optional<FileTime> modified,
                                                           std::optional<FileTime> accessed) {
    // futimens wants access time first, the reverse of the parameters. A later write would set the
    // modification time anew, so the times belong after the last one.
    const struct timespec times[2] = {to_timespec(accessed), to_timespec(modified)};
    if (::futimens(static_cast<int>(handle_), times) != 0) return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> OutputFile::close() {
    if (handle_ < 0) return {};
    // The handle is cleared before the call, so neither a second close() nor the destructor can
    // close a number that may by then belong to another file. Linux frees the descriptor even on
    // EINTR, which therefore counts as success.
    const int fd = static_cast<int>(std::exchange(handle_, -1));
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(last_error());
    return {};
}
