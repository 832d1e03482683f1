/*
 * Keeps one table entry per fault point, which tests arm and the platform's calls consult. A
 * consultation is counted first; if the point is armed, it then takes one off the countdown. The
 * call that brings the countdown to 0 gets the error, and later calls get it only if the fault is
 * sticky.
 */
#include "platform/fault_injection.h"

#include <array>
#include <atomic>
#include <mutex>

namespace {

// Must cover every FaultPoint value, since these index the table unchecked.
constexpr std::size_t kPoints = 6;

struct Armed {
    std::atomic<std::uint64_t> calls{0};
    std::atomic<bool> active{false};
    std::atomic<std::uint64_t> calls_left{0};  // the call that brings it to 0 fails
    bool sticky = false;
    std::error_code error;
};

std::array<Armed, kPoints>& points() {
    static std::array<Armed, kPoints> table;
    return table;
}

// Arming is rare and comes from tests; the calls themselves only read atomics.
std::mutex& arming() {
    static std::mutex m;
    return m;
}

}  // namespace

void arm_fault(FaultPoint point, std::uint64_t nth, std::error_code error, bool sticky) {
    const std::lock_guard lock(arming());
    Armed& armed = points()[static_cast<std::size_t>(point)];
    armed.active.store(false);
    armed.sticky = sticky;
    armed.error = error;
    armed.calls_left.store(nth == 0 ? 1 : nth);
    // Set last, so that a call that sees the point active also sees its error and countdown.
    armed.active.store(true);
}

void disarm_faults() {
    const std::lock_guard lock(arming());
    for (Armed& armed : points()) armed.active.store(false);
}

std::uint64_t fault_point_calls(FaultPoint point) {
    return points()[static_cast<std::size_t>(point)].calls.load();
}

std::optional<std::error_code> injected_fault(FaultPoint point) {
    Armed& armed = points()[static_cast<std::size_t>(point)];
    armed.calls.fetch_add(1, std::memory_order_relaxed);
    if (!armed.active.load(std::memory_order_acquire)) return std::nullopt;
    std::uint64_t left = armed.calls_left.load();
    // With nth 3, three calls find left at 3, 2 and 1, and the third fails. A failed exchange
    // reloads left, so no two threads take the same step.
    for (;;) {
        if (left == 0) return armed.sticky ? std::optional(armed.error) : std::nullopt;
        if (armed.calls_left.compare_exchange_weak(left, left - 1)) break;
    }
    if (left == 1) return armed.error;
    return std::nullopt;
}
