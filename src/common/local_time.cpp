#include "common/local_time.h"

#include <ctime>
#include <mutex>

namespace {

// std::localtime hands back one buffer shared by the whole process; the lock makes the
// copy out of it safe from every thread that stamps a log line.
std::tm local_tm(std::time_t t) {
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    const std::tm* tm = std::localtime(&t);
    return tm != nullptr ? *tm : std::tm{};
}

}  // namespace

std::string format_local_time(const char* pattern, std::chrono::system_clock::time_point when) {
    const std::tm tm = local_tm(std::chrono::system_clock::to_time_t(when));
    char buf[128];
    const std::size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
    return std::string(buf, n);
}
