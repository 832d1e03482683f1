#include "main/window.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/background_actions.h"
#include "app/views/app.h"
#include "app/views/fonts.h"
#include "main/desktop.h"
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

void draw_frame(GLFWwindow* window, App& app) {
    // New characters seen in the last frame get their glyphs before this one starts.
    if (rebuild_fonts_if_needed()) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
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

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    // Nothing of the window is kept between runs.
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 130");
    {
        App app;
        Desktop desktop(app, app.services, options.icon, options.show_requests);
        bool hidden = false;
        // Redrawn continuously: workers' log lines and progress show without input.
        auto next_frame = std::chrono::steady_clock::now();
        for (;;) {
            if (hidden) {
                // Nothing to draw: the loop only answers the tray and later starts.
                glfwWaitEventsTimeout(kHiddenPollSeconds);
            } else {
                glfwPollEvents();
            }
            const Desktop::Requests requests = desktop.tick();
            if (requests.quit) break;
            if (requests.show) {
                if (hidden) glfwShowWindow(window);
                if (glfwGetWindowAttrib(window, GLFW_ICONIFIED)) glfwRestoreWindow(window);
                glfwFocusWindow(window);
                hidden = false;
            }
            if (glfwWindowShouldClose(window)) {
                if (!hides_on_close(app)) break;
                // Kept running in the background: the window goes, its state and the runs stay.
                glfwSetWindowShouldClose(window, GLFW_FALSE);
                glfwHideWindow(window);
                hidden = true;
                continue;
            }
            if (hidden) continue;
            draw_frame(window, app);
            next_frame = std::max(next_frame + kMinFrameTime, std::chrono::steady_clock::now());
            std::this_thread::sleep_until(next_frame);
        }
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return {};
}
