// Ownership of the lock's handle; taking and releasing it are the platform's.
#include "platform/instance_lock.h"

#include <utility>

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, kNoHandle);
    }
    return *this;
}

InstanceLock::~InstanceLock() { release(); }
