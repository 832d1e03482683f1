// The error line of an exception that escaped a job: "Fehler: " and what it says, or that
// it is unknown. The worker, the restore and verification jobs and the command line all
// write this one line for it.
#pragma once

#include <string>

inline constexpr const char* kUnknownErrorText = "Fehler: Unbekannter Fehler";

// Only inside a catch block: the line of the exception being handled.
std::string current_exception_line();
