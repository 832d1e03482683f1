// Whether standard error is a terminal (the command-line program draws progress there).
#pragma once

bool stderr_is_terminal();
