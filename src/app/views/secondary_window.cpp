#include "app/views/secondary_window.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "app/views/display_scale.h"
#include "app/views/main_window.h"
#include "imgui_internal.h"

namespace {

// The height a window needs for what it drew last, as ImGui's own auto-fit reckons it, but
// never more than the main window offers. The window being begun is the current one.
float fitted_height() {
    const ImGuiWindow* window = ImGui::GetCurrentContext()->CurrentWindow;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float fitted = window->ContentSizeIdeal.y + window->WindowPadding.y * 2.0f + window->TitleBarHeight() +
                         window->MenuBarHeight();
    const float room = ImGui::GetMainViewport()->Size.y - style.DisplaySafeAreaPadding.y * 2.0f;
    return std::max(0.0f, std::min(fitted, room));
}

// The height follows the contents (a list appearing, log lines arriving) until the user
// drags it to a height of their own, which is kept from then on. ImGui asks once per frame
// with the current size, and again with the wanted one while a border or corner is dragged.
void follow_contents_until_resized(ImGuiSizeCallbackData* data) {
    bool& user_height = *static_cast<bool*>(data->UserData);
    ImGuiWindow* window = ImGui::GetCurrentContext()->CurrentWindow;
    const ImGuiID active = ImGui::GetActiveID();
    const bool dragging_height = active != 0 && (active == ImGui::GetWindowResizeCornerID(window, 0) ||
                                                 active == ImGui::GetWindowResizeCornerID(window, 1) ||
                                                 active == ImGui::GetWindowResizeBorderID(window, ImGuiDir_Up) ||
                                                 active == ImGui::GetWindowResizeBorderID(window, ImGuiDir_Down));
    if (dragging_height && data->DesiredSize.y != data->CurrentSize.y) user_height = true;
    if (!user_height) data->DesiredSize.y = fitted_height();
}

float scroll_area_height(const char* id, float max_points) {
    const float max_height = pt(max_points);
    // Until the contents were measured once, the area takes its full height.
    return std::ceil(std::min(view::FittedChild::last_height(id).value_or(max_height), max_height));
}

}  // namespace

SecondaryWindow::SecondaryWindow(const SecondaryWindowFrame& frame) {
    const std::string title = std::string(frame.title) + "###" + frame.id;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Placed at the centre every frame, so dragging the title bar cannot move it.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    const float min_width = pt(frame.min_content_width) + ImGui::GetStyle().WindowPadding.x * 2.0f;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    if (frame.resizable) {
        ImGui::SetNextWindowSize(ImVec2(pt(frame.default_width), 0.0f), ImGuiCond_FirstUseEver);
        // Kept with the window's id in the context, so that a window made anew starts over.
        bool* user_height = ImGui::GetStateStorage()->GetBoolRef(ImGui::GetID(title.c_str()), false);
        ImGui::SetNextWindowSizeConstraints(ImVec2(min_width, 0.0f), ImVec2(FLT_MAX, FLT_MAX),
                                            follow_contents_until_resized, user_height);
    } else {
        flags |= ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize;
        ImGui::SetNextWindowSizeConstraints(ImVec2(min_width, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
    }
    visible_ = ImGui::Begin(title.c_str(), &open_, flags);
}

SecondaryWindow::~SecondaryWindow() { ImGui::End(); }

ScrollArea::ScrollArea(const char* id, float max_points) : child_(id, scroll_area_height(id, max_points)) {}

void vertical_gap(float points) { ImGui::Dummy(ImVec2(0.0f, pt(points))); }

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}
