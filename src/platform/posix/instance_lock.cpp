#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kLockName = "Ostrivo_Single_Instance_Lock";

// The runtime folder is private to the user's session; without it, a per-user name in /tmp.
std::string lock_file_path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/" + kLockName;
    return std::string("/tmp/") + kLockName + "-" + std::to_string(::getuid());
}

}  // namespace

void InstanceLock::release() noexcept {
    // Closing the descriptor drops the lock; the file stays for the next start.
    if (handle_ != kNoHandle) ::close(static_cast<int>(handle_));
    handle_ = kNoHandle;
}

std::expected<InstanceLock, InstanceLockError> acquire_instance_lock() {
    const std::string path = lock_file_path();
    // O_NOFOLLOW: in the shared /tmp someone else's link must not redirect the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return std::unexpected(InstanceLockError{InstanceLockError::Kind::cannot_create,
                                                 path + ": " + std::strerror(errno)});
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EINTR) continue;
        ::close(fd);
        if (err == EWOULDBLOCK) {
            return std::unexpected(InstanceLockError{InstanceLockError::Kind::already_running,
                                                     "another instance is running"});
        }
        return std::unexpected(InstanceLockError{InstanceLockError::Kind::cannot_create,
                                                 path + ": " + std::strerror(err)});
    }
    return InstanceLock(fd);
}
