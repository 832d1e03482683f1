// Helpers for tests of the background jobs: threads they can wait for and log lines without
// their time stamps.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/detached_thread.h"
#include "common/log_lines.h"

// Threads the tests can wait for; the program itself detaches its workers.
class Threads {
public:
    ~Threads() { join_all(); }
    ThreadLauncher launcher() {
        return [this](std::function<void()> body) { threads_.emplace_back(std::move(body)); };
    }
    void join(std::size_t i) { threads_.at(i).join(); }
    void join_all() {
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
    std::size_t started() const { return threads_.size(); }

private:
    std::vector<std::thread> threads_;
};

// Log texts without their "[HH:MM:SS] " stamps; a line without a stamp fails the test.
std::vector<std::string> log_texts(const LogCell& logs);
