// The main window: GLFW with an OpenGL 3 context, Dear ImGui on top, the App drawn every frame.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "main/icon.h"
#include "platform/show_request.h"

struct WindowOptions {
    const char* title = "Ostrivo";
    const char* app_name = "Ostrivo";
    int width = 800;
    int height = 600;
    const IconImage* icon = nullptr;
    // Later starts' requests to show the window; none when the channel could not be opened.
    ShowRequests* show_requests = nullptr;
};

// Returns when the window has been closed (or, while it runs in the background, when the
// tray's quit was chosen); an error when the window or its GL context
// could not be made.
std::expected<void, std::string> run_window(const WindowOptions& options);
