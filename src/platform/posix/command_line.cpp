#include "platform/command_line.h"

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// Terminals here take the bytes as they are.
void use_utf8_console() {}
