/*
 * Records how a run ended in a shared cell and searches log lines for the first with a wanted
 * prefix.
 */
#include "app/run_outcome.h"

#include <utility>

namespace {

// "[12:34:56] " as add_log and append_log put it before a line.
std::string_view without_stamp(std::string_view line) {
    if (line.size() >= 11 && line[0] == '[' && line[9] == ']' && line[10] == ' ') line.remove_prefix(11);
    return line;
}

}  // namespace

void report_outcome(const OutcomeCell& outcome, RunResult result, std::string first_error) {
    outcome.update([&](RunOutcome& o) {
        ++o.count;
        o.result = result;
        o.first_error = std::move(first_error);
    });
}

std::string first_line_starting(const LogLines& lines, std::size_t from,
                                std::initializer_list<std::string_view> prefixes) {
    for (std::size_t i = from; i < lines.size(); ++i) {
        const std::string_view text = without_stamp(lines[i]);
        // Line order beats prefix order: an earlier line matching the last prefix wins over a
        // later one matching the first.
        for (std::string_view prefix : prefixes)
            if (text.starts_with(prefix)) return std::string(text);
    }
    return {};
}
