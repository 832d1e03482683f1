// A value shared between the GUI thread and one worker: every access takes the cell's own
// mutex for one read, one write or one update. Copies of a SharedCell are handles to the
// same value, which lives as long as its last holder. One holder may listen: it hears of
// every change as it happens, instead of asking the cell again and again.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

template <class T>
class SharedCell {
public:
    SharedCell() : state_(std::make_shared<State>()) {}
    explicit SharedCell(T initial) : state_(std::make_shared<State>(std::move(initial))) {}

    T get() const {
        std::lock_guard lock(state_->mutex);
        return state_->value;
    }

    void set(T value) const {
        std::lock_guard lock(state_->mutex);
        state_->value = std::move(value);
        if (state_->listener) state_->listener(state_->value);
    }

    // Runs fn(value&) under the lock. A throwing fn releases the lock on the way out, so
    // the cell stays usable for every other holder.
    template <class Fn>
    decltype(auto) update(Fn&& fn) const {
        std::lock_guard lock(state_->mutex);
        const Changed changed{*state_};
        return std::forward<Fn>(fn)(state_->value);
    }

    // Runs fn(const value&) under the lock, for readers that must not copy (a log list
    // drawn line by line).
    template <class Fn>
    decltype(auto) read(Fn&& fn) const {
        std::lock_guard lock(state_->mutex);
        return std::forward<Fn>(fn)(std::as_const(state_->value));
    }

    // Calls listener(value) after every set and every update that returned, on the thread
    // that made the change and under the cell's lock, so the listener sees each state in
    // order. It must not throw nor touch this cell. An empty function stops listening.
    void listen(std::function<void(const T&)> listener) const {
        std::lock_guard lock(state_->mutex);
        state_->listener = std::move(listener);
    }

    // True when both handles refer to the same cell.
    bool shares_with(const SharedCell& other) const { return state_ == other.state_; }

private:
    struct State {
        State() = default;
        explicit State(T v) : value(std::move(v)) {}
        std::mutex mutex;
        T value{};
        std::function<void(const T&)> listener;
    };

    // Tells the listener once an update's function has returned (not when it threw).
    struct Changed {
        explicit Changed(State& s) : state(s), exceptions(std::uncaught_exceptions()) {}
        Changed(const Changed&) = delete;
        Changed& operator=(const Changed&) = delete;
        ~Changed() {
            if (state.listener && std::uncaught_exceptions() == exceptions) state.listener(state.value);
        }
        State& state;
        int exceptions;
    };
    std::shared_ptr<State> state_;
};
