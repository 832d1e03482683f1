// The body of a worker thread that reports through a log: whatever it throws becomes its
// error line, and its running flag clears however it ends.
#pragma once

#include "common/exception_line.h"
#include "common/log_lines.h"
#include "common/shared_cell.h"

template <class Body>
bool run_logged(const LogCell& log, const SharedCell<bool>& running, Body&& body) noexcept {
    bool done = false;
    try {
        try {
            done = body();
        } catch (...) {
            append_log(log, current_exception_line());
        }
    } catch (...) {
        // Only an allocation failure while reporting gets here; the flag below still clears.
    }
    running.set(false);
    return done;
}
