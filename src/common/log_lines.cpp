#include "common/log_lines.h"

#include "common/local_time.h"

std::string log_stamp() { return "[" + format_local_now("%H:%M:%S") + "] "; }

void add_log(const LogCell& logs, std::string_view text) {
    logs.update([&](LogLines& lines) {
        // The stamp is taken under the lock so that stamps follow the order of the lines.
        lines.push_back(log_stamp() + std::string(text));
        if (lines.size() > kLogTrimLimit) lines.erase(lines.begin());
    });
}

void append_log(const LogCell& logs, std::string_view text) {
    logs.update([&](LogLines& lines) { lines.push_back(log_stamp() + std::string(text)); });
}

void append_unstamped(const LogCell& logs, std::string_view line) {
    logs.update([&](LogLines& lines) { lines.emplace_back(line); });
}

void clear_log(const LogCell& logs) {
    logs.update([](LogLines& lines) { lines.clear(); });
}
