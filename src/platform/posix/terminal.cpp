/*
 * Redirecting standard error to a file or pipe makes this false.
 */
#include "platform/terminal.h"

#include <unistd.h>

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }
