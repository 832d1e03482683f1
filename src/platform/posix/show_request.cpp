#include "platform/show_request.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kSocketName = "Ostrivo_Show_Window";

// Beside the instance lock: the session's runtime folder, else a per-user name in /tmp.
std::string socket_path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/" + kSocketName;
    return std::string("/tmp/") + kSocketName + "-" + std::to_string(::getuid());
}

std::string failure(const std::string& path, int err) { return path + ": " + std::strerror(err); }

std::expected<sockaddr_un, std::string> address(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof(addr.sun_path)) return std::unexpected(path + ": the path is too long for a socket");
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

}  // namespace

void ShowRequests::release() noexcept {
    if (handle_ != kNoHandle) ::close(static_cast<int>(handle_));
    handle_ = kNoHandle;
}

bool ShowRequests::take() {
    if (handle_ == kNoHandle) return false;
    bool any = false;
    // Each connection is one request; nothing needs to be read from it.
    for (;;) {
        const int conn = ::accept4(static_cast<int>(handle_), nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) {
            if (errno == EINTR) continue;
            return any;
        }
        ::close(conn);
        any = true;
    }
}

std::expected<ShowRequests, std::string> listen_for_show_requests() {
    const std::string path = socket_path();
    const auto addr = address(path);
    if (!addr) return std::unexpected(addr.error());
    // The caller holds the instance lock, so a socket left here is from a copy that ended
    // without removing it. Only our own socket is removed, never someone else's file.
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid()) ::unlink(path.c_str());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(failure(path, errno));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
        ::listen(fd, 4) != 0) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(failure(path, err));
    }
    return ShowRequests(fd);
}

std::expected<void, std::string> send_show_request() {
    const std::string path = socket_path();
    const auto addr = address(path);
    if (!addr) return std::unexpected(addr.error());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(failure(path, errno));
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr));
    } while (rc != 0 && errno == EINTR);
    const int err = errno;
    ::close(fd);
    if (rc != 0) return std::unexpected(failure(path, err));
    return {};
}
