// The window's handle in the window system's own terms, for dialogs the system draws.
#pragma once

#include <cstdint>

struct GLFWwindow;

// An X11 window id on Linux, an HWND on Windows; 0 when there is none.
std::uintptr_t native_window_handle(GLFWwindow* window);
