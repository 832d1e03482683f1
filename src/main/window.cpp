#include "main/window.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/background_actions.h"
#include "app/views/app.h"
#include "app/views/display_scale.h"
#include "app/views/fonts.h"
#include "main/desktop.h"
#include "main/native_window.h"
#include "platform/folder_picker.h"
#include "imgui.h"
#include "imgui_impl_glfw.h"
#include "imgui_impl_opengl3.h"

namespace {

// Frames are paced by vertical sync where the display has it; where it has none (a
// virtual display, some drivers) this cap keeps the continuous redraw from taking a core;
// it lies above common refresh rates so that it never fights vertical sync.
constexpr auto kMinFrameTime = std::chrono::microseconds(1'000'000 / 90);
// How often a hidden window's loop looks at the tray, the runs and later starts.
constexpr double kHiddenPollSeconds = 0.1;

std::string& glfw_error() {
    static std::string text;
    return text;
}

std::string glfw_error_or(const char* fallback) { return glfw_error().empty() ? fallback : glfw_error(); }

// The content scale the window reported last; the frame loop takes it up between frames.
float& reported_scale() {
    static float scale = 1.0f;
    return scale;
}

void draw_frame(GLFWwindow* window, App& app) {
    // Moved to a monitor of another scale: sizes and fonts follow.
    if (reported_scale() != display_scale()) set_display_scale(reported_scale());
    // New characters seen in the last frame get their glyphs before this one starts.
    if (rebuild_fonts_if_needed()) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    app.prepare_input();
    ImGui::NewFrame();
    app.update();
    ImGui::Render();
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
}

}  // namespace

std::expected<void, std::string> run_window(const WindowOptions& options) {
    glfwSetErrorCallback([](int, const char* description) { glfw_error() = description ? description : ""; });
    if (!glfwInit()) return std::unexpected(glfw_error_or("the window system could not be started"));

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_name);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_name);
    // The size is in points: at 144 DPI (or 150 % scaling) 800 x 600 points are 1200 x 900
    // pixels, and the window follows the scale of the monitor it is moved to.
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(options.width, options.height, options.title, nullptr, nullptr);
    if (window == nullptr) {
        std::string error = glfw_error_or("the window could not be created");
        glfwTerminate();
        return std::unexpected(error);
    }
    if (options.icon != nullptr) {
        GLFWimage image{options.icon->width, options.icon->height,
                        const_cast<unsigned char*>(options.icon->rgba.data())};
        glfwSetWindowIcon(window, 1, &image);
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    float x_scale = 1.0f, y_scale = 1.0f;
    glfwGetWindowContentScale(window, &x_scale, &y_scale);
    reported_scale() = x_scale;
    glfwSetWindowContentScaleCallback(window, [](GLFWwindow*, float x, float) { reported_scale() = x; });
    // The system's folder dialog opens modal to this window.
    set_dialog_parent(native_window_handle(window));

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Nothing of the window is kept between runs.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 130");
    set_display_scale(reported_scale());
    {
        App app;
        Desktop desktop(app.state, app.services, options.icon, options.show_requests);
        bool hidden = false;
        // Redrawn continuously: workers' log lines and progress show without input.
        auto next_frame = std::chrono::steady_clock::now();
        while (!app.close_confirmed()) {
            if (hidden) {
                // Nothing to draw: the loop only answers the tray and later starts.
                glfwWaitEventsTimeout(kHiddenPollSeconds);
            } else {
                glfwPollEvents();
            }
            const Desktop::Requests requests = desktop.tick();
            // Quitting from the tray asks about unsaved edits as the close button does, in the
            // window, which shows for that.
            if (requests.quit) {
                app.request_close();
                if (app.close_confirmed()) break;
            }
            if (requests.show || requests.quit) {
                if (hidden) glfwShowWindow(window);
                if (glfwGetWindowAttrib(window, GLFW_ICONIFIED)) glfwRestoreWindow(window);
                glfwFocusWindow(window);
                hidden = false;
            }
            if (glfwWindowShouldClose(window)) {
                glfwSetWindowShouldClose(window, GLFW_FALSE);
                if (hides_on_close(app.state)) {
                    // Kept running in the background: the window goes, its state, its edits and
                    // the runs stay.
                    glfwHideWindow(window);
                    hidden = true;
                    continue;
                }
                // The close button only asks; the app decides (it may ask about unsaved edits).
                app.request_close();
                if (app.close_confirmed()) break;
            }
            if (hidden) continue;
            draw_frame(window, app);
            next_frame = std::max(next_frame + kMinFrameTime, std::chrono::steady_clock::now());
            std::this_thread::sleep_until(next_frame);
        }
    }
    set_dialog_parent(0);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return {};
}
