#include "platform/instance_lock.h"

#include <windows.h>

#include <system_error>

namespace {

// No "Global\" prefix: the mutex lives in the namespace of this logon, so each user who is
// logged on at the same time gets an instance of their own.
constexpr const wchar_t* kLockName = L"Ostrivo_Single_Instance_Lock";

}  // namespace

void InstanceLock::release() noexcept {
    // The named mutex goes away with its last handle.
    if (handle_ != kNoHandle) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNoHandle;
}

std::expected<InstanceLock, InstanceLockError> acquire_instance_lock() {
    const HANDLE h = CreateMutexW(nullptr, FALSE, kLockName);
    if (h == nullptr) {
        const auto err = std::error_code(static_cast<int>(GetLastError()), std::system_category());
        return std::unexpected(InstanceLockError{InstanceLockError::Kind::cannot_create,
                                                 "Ostrivo_Single_Instance_Lock: " + err.message()});
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return std::unexpected(InstanceLockError{InstanceLockError::Kind::already_running,
                                                 "another instance is running"});
    }
    return InstanceLock(reinterpret_cast<std::intptr_t>(h));
}
