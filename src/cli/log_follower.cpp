#include "cli/log_follower.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "platform/terminal.h"

namespace {

class Follower {
public:
    Follower(const LogCell& logs, const SharedCell<float>& progress)
        : logs_(logs), progress_(progress), bar_(stderr_is_terminal()) {}

    void poll() {
        const std::size_t printed = printed_;
        logs_.read([&](const LogLines& lines) {
            // The jobs followed here append without trimming, so new lines are at the end.
            for (std::size_t i = std::min(printed_, lines.size()); i < lines.size(); ++i) pending_.push_back(lines[i]);
            printed_ = lines.size();
        });
        if (bar_ && (printed_ != printed || !pending_.empty())) clear_bar();
        for (const auto& line : pending_) std::fprintf(stdout, "%s\n", line.c_str());
        if (!pending_.empty()) std::fflush(stdout);
        pending_.clear();
        if (bar_) draw_bar(std::clamp(progress_.get(), 0.0f, 1.0f));
    }

    void finish() {
        poll();
        if (bar_) {
            clear_bar();
            std::fflush(stderr);
        }
    }

private:
    void clear_bar() { std::fputs("\r\x1b[2K", stderr); }

    void draw_bar(float share) {
        constexpr int width = 40;
        const int filled = static_cast<int>(share * width);
        std::string bar = "\r\x1b[2K[" + std::string(filled, '#') + std::string(width - filled, '.') + "] " +
                          std::to_string(static_cast<int>(share * 100.0f)) + " %";
        std::fputs(bar.c_str(), stderr);
        std::fflush(stderr);
    }

    const LogCell& logs_;
    const SharedCell<float>& progress_;
    bool bar_;
    std::size_t printed_ = 0;
    LogLines pending_;
};

}  // namespace

void follow_job(const LogCell& logs, const SharedCell<float>& progress, const std::function<void()>& job) {
    std::atomic<bool> done = false;
    std::thread worker([&] {
        try {
            job();
        } catch (const std::exception& e) {
            append_log(logs, std::string("Fehler: ") + e.what());
        } catch (...) {
            append_log(logs, "Fehler: unbekannter Fehler");
        }
        done = true;
    });
    Follower follower(logs, progress);
    while (!done) {
        follower.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    follower.finish();
}
