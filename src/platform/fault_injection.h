// Failures on demand at the platform's file calls, so that tests reach every failure point
// of a backup run. Nothing fails unless a test arms a point; a call costs two atomic
// operations (its count and the armed test).
#pragma once

#include <cstdint>
#include <optional>
#include <system_error>

enum class FaultPoint { open, stat, read, write, rename, fsync };

// The nth call at point from now on (1 is the next one) fails with error; with sticky,
// every later call fails too (a full disk stays full).
void arm_fault(FaultPoint point, std::uint64_t nth, std::error_code error, bool sticky = false);
void disarm_faults();

// Calls at point since the program started, armed or not: tests count the calls of a clean
// run to aim at its last ones.
std::uint64_t fault_point_calls(FaultPoint point);

// Used by the platform code at each call: the error to fail with, if any.
std::optional<std::error_code> injected_fault(FaultPoint point);
