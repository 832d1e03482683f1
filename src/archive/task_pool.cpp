#include "archive/task_pool.h"

#include "archive/lzma_codec.h"

namespace sevenz {

TaskPool::TaskPool(unsigned threads) {
    threads = resolve(threads);
    workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { run(); });
}

TaskPool::~TaskPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& w : workers_) w.join();
}

unsigned TaskPool::resolve(unsigned threads) {
    if (threads != 0) return threads;
    const unsigned hw = std::thread::hardware_concurrency();
    return hw == 0 ? 1 : hw;
}

void TaskPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void TaskPool::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Jobs report their own failures; anything escaping is dropped here so that the
        // worker survives (the submitter then sees its own catch-all result).
        try {
            job();
        } catch (...) {
        }
    }
    release_thread_coders();
}

}  // namespace sevenz
