// How a profile's runs end, as its worker reports them, so that the window can tell the
// user about failures without reading the log. Every report raises a count, so a reader
// that remembers the count sees each report exactly once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "common/log_lines.h"
#include "common/shared_cell.h"

enum class RunResult { succeeded, skipped_files, failed, verification_failed };

struct RunOutcome {
    std::uint64_t count = 0;  // reports so far; 0 while the profile has not ended a run
    RunResult result = RunResult::succeeded;
    std::string first_error;  // the run's first error or warning line, without its time stamp
};

using OutcomeCell = SharedCell<RunOutcome>;

// Records how a run ended.
void report_outcome(const OutcomeCell& outcome, RunResult result, std::string first_error);

// For a check after the run that finds the backup unreadable: reported like a failed run,
// with the check's first error line.
inline void report_verification_failure(const OutcomeCell& outcome, std::string first_error) {
    report_outcome(outcome, RunResult::verification_failed, std::move(first_error));
}

// The first line of `lines` from index `from` on that starts (after any "[HH:MM:SS] "
// stamp) with one of the prefixes, stamp removed; empty when there is none.
std::string first_line_starting(const LogLines& lines, std::size_t from,
                                std::initializer_list<std::string_view> prefixes);
