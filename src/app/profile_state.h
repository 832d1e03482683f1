// One profile at run time: its stored settings and the cells its backup worker reports
// through. Copies share the cells, so a worker keeps them alive after its tab is gone.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/config.h"
#include "app/run_outcome.h"
#include "backup/backup_run.h"
#include "common/log_lines.h"
#include "common/shared_cell.h"

// Keeps a profile to one active worker. Every start takes a new generation number; a worker
// whose number is no longer the current one has been superseded and ends at its next check.
// The generation is an atomic rather than a locked cell so that start, stop and a worker's
// end can test and change it inside the is_running lock without a second lock.
// Stop and start also wake a worker that sleeps between runs, so it reaches that check at
// once instead of after the whole interval.
class WorkerSignal {
public:
    WorkerSignal() : state_(std::make_shared<State>()) {}

    std::uint64_t generation() const { return state_->generation.load(); }
    std::uint64_t next_generation() const { return state_->generation.fetch_add(1) + 1; }

    // Count of wake-ups so far; a sleeper passes the count it saw before its check.
    std::uint64_t wakes() const {
        std::lock_guard lock(state_->mutex);
        return state_->wakes;
    }

    void wake_all() const {
        {
            std::lock_guard lock(state_->mutex);
            ++state_->wakes;
        }
        state_->wake.notify_all();
    }

    // Sleeps `units` times `unit`, or less when a wake-up newer than `seen_wakes` comes.
    // Returns true when woken. Waits unit by unit so that no product of the two can
    // overflow the clock.
    template <class Rep, class Period>
    bool sleep(std::uint64_t units, std::chrono::duration<Rep, Period> unit, std::uint64_t seen_wakes) const {
        const auto start = std::chrono::steady_clock::now();
        const auto step = std::chrono::duration_cast<std::chrono::steady_clock::duration>(unit);
        std::unique_lock lock(state_->mutex);
        auto woken = [&] { return state_->wakes != seen_wakes; };
        for (std::uint64_t i = 1; i <= units; ++i) {
            if (state_->wake.wait_until(lock, start + step * static_cast<std::int64_t>(i), woken)) return true;
        }
        return woken();
    }

private:
    struct State {
        std::atomic<std::uint64_t> generation{0};
        std::mutex mutex;
        std::condition_variable wake;
        std::uint64_t wakes = 0;
    };
    std::shared_ptr<State> state_;
};

struct ProfileState {
    BackupConfig config;
    LogCell logs{};
    SharedCell<bool> is_running{false};
    LastBackupCell last_backup{};
    ProgressCell progress{0.0f};
    WorkerSignal worker_signal{};
    OutcomeCell outcome{};
};
