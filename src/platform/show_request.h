// A second start of the window program asks the running copy to show its window, which
// may be hidden while it works in the background. The running copy listens from the
// moment it holds the instance lock; the second start sends and ends.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

class ShowRequests {
public:
    // Takes over a handle of the platform's channel (a listening socket on Linux).
    explicit ShowRequests(std::intptr_t handle) : handle_(handle) {}
    ShowRequests(ShowRequests&& other) noexcept;
    ShowRequests& operator=(ShowRequests&& other) noexcept;
    ShowRequests(const ShowRequests&) = delete;
    ShowRequests& operator=(const ShowRequests&) = delete;
    ~ShowRequests();

    // True when at least one request came since the last call. Never blocks.
    bool take();

private:
    static constexpr std::intptr_t kNoHandle = -1;
    void release() noexcept;
    std::intptr_t handle_;
};

// Opens the channel. Only the holder of the instance lock calls it.
std::expected<ShowRequests, std::string> listen_for_show_requests();

// Asks the running copy to show its window.
std::expected<void, std::string> send_show_request();
