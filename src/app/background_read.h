// A value the window shows that is read off the GUI thread (a folder listing, archive
// headers): one read at a time, whose result replaces the shown one when it is done.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/detached_thread.h"
#include "common/shared_cell.h"

template <class T>
class BackgroundRead {
public:
    using Clock = std::chrono::steady_clock;

    // The newest result; null before the first read ends.
    std::shared_ptr<const T> shown() const { return result_.get(); }
    bool reading() const { return reading_.get(); }
    // What the newest started read was for.
    const std::string& key() const { return key_; }

    // Starts read() on a worker when key differs from the last started read's, or when
    // the last one started at least `every` ago, and no read runs. A read that throws
    // yields fallback(what it threw). Returns whether a read started. GUI thread only.
    bool refresh(const std::string& key, Clock::time_point now, Clock::duration every, std::function<T()> read,
                 std::function<T(const std::string&)> fallback, const ThreadLauncher& launch) {
        if (reading_.get()) return false;
        if (started_ && key == key_ && now - *started_ < every) return false;
        key_ = key;
        started_ = now;
        reading_.set(true);
        try {
            launch([result = result_, reading = reading_, read = std::move(read), fallback = std::move(fallback)] {
                try {
                    try {
                        result.set(std::make_shared<const T>(read()));
                    } catch (const std::exception& e) {
                        result.set(std::make_shared<const T>(fallback(e.what())));
                    }
                } catch (...) {
                    // Out of memory while reporting: the shown value stays.
                }
                reading.set(false);
            });
        } catch (const std::exception&) {
            // No thread: tried again on a later frame.
            reading_.set(false);
            return false;
        }
        return true;
    }

    // Forgets the result and the key, so the next refresh reads afresh.
    void clear() {
        key_.clear();
        started_.reset();
        result_.set(nullptr);
    }

private:
    SharedCell<std::shared_ptr<const T>> result_;
    SharedCell<bool> reading_{false};
    std::string key_;
    std::optional<Clock::time_point> started_;
};
