#include "platform/terminal.h"

#include <windows.h>

// Redirected to a file or pipe, the handle has no console mode.
bool stderr_is_terminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}
