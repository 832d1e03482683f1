// Follows a job that reports through a log cell and a progress cell: prints each new log
// line to standard output as it is appended, and a progress bar on standard error while
// that is a terminal.
#pragma once

#include <functional>

#include "common/log_lines.h"
#include "common/shared_cell.h"

// Runs job and follows it until it returns; an exception out of it becomes its last line.
void follow_job(const LogCell& logs, const SharedCell<float>& progress, const std::function<void()>& job);
