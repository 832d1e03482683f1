// A fixed set of worker threads running queued jobs; jobs report through their own
// captured state (see Pending<T>), so a job never throws into the pool.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace sevenz {

class TaskPool {
public:
    explicit TaskPool(unsigned threads);
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;
    ~TaskPool();  // runs what is queued, then joins

    unsigned size() const { return static_cast<unsigned>(workers_.size()); }
    void submit(std::function<void()> job);

    // 0 means every hardware thread.
    static unsigned resolve(unsigned threads);

private:
    void run();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

// The result of one job, waited for by the thread that submitted it.
template <class T>
class Pending {
public:
    void set(T value) {
        {
            std::lock_guard lock(state_->mutex);
            state_->value = std::move(value);
        }
        state_->done.notify_all();
    }
    T take() {
        std::unique_lock lock(state_->mutex);
        state_->done.wait(lock, [&] { return state_->value.has_value(); });
        T out = std::move(*state_->value);
        state_->value.reset();
        return out;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<T> value;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace sevenz
