// The command line and console of a command-line program, as UTF-8 text on every system.
#pragma once

#include <string>
#include <vector>

// The program's arguments after its own name. Windows hands narrow arguments over in the
// ANSI code page, which cannot hold every file name; there they come from the UTF-16 line.
std::vector<std::string> utf8_arguments(int argc, char** argv);

// Makes a console show the UTF-8 text the program writes (the German lines, file names).
void use_utf8_console();
