// Ownership of the channel's handle; opening and closing it are the platform's.
#include "platform/show_request.h"

#include <utility>

ShowRequests::ShowRequests(ShowRequests&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

ShowRequests& ShowRequests::operator=(ShowRequests&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, kNoHandle);
    }
    return *this;
}

ShowRequests::~ShowRequests() { release(); }
