#include "cli/log_follower.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>

#include "common/exception_line.h"
#include "platform/terminal.h"

namespace {

// Listens on both cells: each change prints at once, on the thread of the job that made it.
// Its own lock keeps the lines and the bar of the two cells from crossing on the terminal;
// it is only ever taken inside one cell's lock, never the other way round.
class Follower {
public:
    Follower(const LogCell& logs, const SharedCell<float>& progress)
        : logs_(logs), progress_(progress), bar_(stderr_is_terminal()) {
        logs_.listen([this](const LogLines& lines) { print_new(lines); });
        if (bar_) progress_.listen([this](float share) { show_progress(share); });
        // Lines that were there before the job started are printed too.
        logs_.read([this](const LogLines& lines) { print_new(lines); });
    }

    Follower(const Follower&) = delete;
    Follower& operator=(const Follower&) = delete;

    ~Follower() {
        logs_.listen({});
        if (bar_) progress_.listen({});
        const std::lock_guard lock(mutex_);
        if (bar_ && drawn_) {
            clear_bar();
            std::fflush(stderr);
        }
    }

private:
    void print_new(const LogLines& lines) {
        const std::lock_guard lock(mutex_);
        // The jobs followed here append without trimming, so new lines are at the end.
        if (printed_ >= lines.size()) {
            printed_ = lines.size();
            return;
        }
        if (bar_ && drawn_) clear_bar();
        for (std::size_t i = printed_; i < lines.size(); ++i) std::fprintf(stdout, "%s\n", lines[i].c_str());
        std::fflush(stdout);
        printed_ = lines.size();
        if (bar_) draw_bar();
    }

    void show_progress(float share) {
        const std::lock_guard lock(mutex_);
        const float before = share_;
        share_ = std::clamp(share, 0.0f, 1.0f);
        // The run reports far more often than the bar can show a difference.
        if (!drawn_ || percent(before) != percent(share_)) draw_bar();
    }

    static int percent(float share) { return static_cast<int>(share * 100.0f); }

    void clear_bar() { std::fputs("\r\x1b[2K", stderr); }

    void draw_bar() {
        constexpr int width = 40;
        const int filled = static_cast<int>(share_ * width);
        std::string bar = "\r\x1b[2K[" + std::string(filled, '#') + std::string(width - filled, '.') + "] " +
                          std::to_string(percent(share_)) + " %";
        std::fputs(bar.c_str(), stderr);
        std::fflush(stderr);
        drawn_ = true;
    }

    const LogCell& logs_;
    const SharedCell<float>& progress_;
    const bool bar_;
    std::mutex mutex_;
    std::size_t printed_ = 0;
    float share_ = 0.0f;
    bool drawn_ = false;
};

}  // namespace

void follow_job(const LogCell& logs, const SharedCell<float>& progress, const std::function<void()>& job) {
    const Follower follower(logs, progress);
    try {
        job();
    } catch (...) {
        append_log(logs, current_exception_line());
    }
}
