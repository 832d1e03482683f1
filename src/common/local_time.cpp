#include "common/local_time.h"

#include <ctime>

#include "platform/clock.h"

std::string format_local_time(const char* pattern, std::chrono::system_clock::time_point when) {
    const std::tm tm = local_tm(std::chrono::system_clock::to_time_t(when));
    char buf[128];
    const std::size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
    return std::string(buf, n);
}
