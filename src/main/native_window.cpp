#include "main/native_window.h"

// Declared here rather than through glfw3native.h, which would bring the window system's
// own headers into this layer: an X11 Window is an unsigned long, an HWND a pointer.
extern "C" {
#ifdef _WIN32
void* glfwGetWin32Window(GLFWwindow* window);
#else
unsigned long glfwGetX11Window(GLFWwindow* window);
#endif
}

std::uintptr_t native_window_handle(GLFWwindow* window) {
#ifdef _WIN32
    return reinterpret_cast<std::uintptr_t>(glfwGetWin32Window(window));
#else
    return static_cast<std::uintptr_t>(glfwGetX11Window(window));
#endif
}
