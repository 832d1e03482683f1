// One running copy per user session: the first start takes a named lock and holds it until
// the process ends; a later start finds it taken.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

class InstanceLock {
public:
    // Takes over a handle of the platform's lock (a descriptor on Linux).
    explicit InstanceLock(std::intptr_t handle) : handle_(handle) {}
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    ~InstanceLock();

private:
    static constexpr std::intptr_t kNoHandle = -1;
    void release() noexcept;  // per platform: closes the handle, if any, and forgets it
    std::intptr_t handle_;
};

struct InstanceLockError {
    enum class Kind { already_running, cannot_create };
    Kind kind;
    std::string message;
};

// Takes the lock of this user session. already_running: another copy holds it;
// cannot_create: the lock itself could not be made (message says why).
std::expected<InstanceLock, InstanceLockError> acquire_instance_lock();
