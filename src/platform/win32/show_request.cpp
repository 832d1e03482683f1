/*
 * A named Windows event carries a request from one process to another: send_show_request sets it,
 * and the listening side polls and clears it through take. Requests sent between two polls merge
 * into one.
 */
#include "platform/show_request.h"

#include <windows.h>

#include <system_error>

namespace {

// In the namespace of this logon, like the instance lock.
constexpr const wchar_t* kEventName = L"Ostrivo_Show_Window";

std::string failure() {
    return std::string("Ostrivo_Show_Window: ") +
           std::error_code(static_cast<int>(GetLastError()), std::system_category()).message();
}

}  // namespace

void ShowRequests::release() noexcept {
    if (handle_ != kNoHandle) CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = kNoHandle;
}

bool ShowRequests::take() {
    // An auto-reset event: a wait that finds it set also clears it.
    return handle_ != kNoHandle && WaitForSingleObject(reinterpret_cast<HANDLE>(handle_), 0) == WAIT_OBJECT_0;
}

std::expected<ShowRequests, std::string> listen_for_show_requests() {
    // Auto-reset and initially unset; if the name already exists, that event is opened instead.
    const HANDLE h = CreateEventW(nullptr, FALSE, FALSE, kEventName);
    if (h == nullptr) return std::unexpected(failure());
    return ShowRequests(reinterpret_cast<std::intptr_t>(h));
}

std::expected<void, std::string> send_show_request() {
    // Fails when no process holds the event, so sending without a listener is an error.
    const HANDLE h = OpenEventW(EVENT_MODIFY_STATE, FALSE, kEventName);
    if (h == nullptr) return std::unexpected(failure());
    const BOOL set = SetEvent(h);
    // The text is built before CloseHandle, which may change the last error.
    const std::string error = set ? std::string() : failure();
    CloseHandle(h);
    if (!set) return std::unexpected(error);
    return {};
}
