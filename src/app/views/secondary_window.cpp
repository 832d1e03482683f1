#include "app/views/secondary_window.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "imgui_internal.h"

namespace {

constexpr float kHeadingScale = 1.25f;

// The height a window needs for what it drew last, as ImGui's own auto-fit reckons it, but
// never more than the main window offers. The window being begun is the current one.
void fit_height_to_contents(ImGuiSizeCallbackData* data) {
    const ImGuiWindow* window = ImGui::GetCurrentContext()->CurrentWindow;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float fitted = window->ContentSizeIdeal.y + window->WindowPadding.y * 2.0f + window->TitleBarHeight() +
                         window->MenuBarHeight();
    const float room = ImGui::GetMainViewport()->Size.y - style.DisplaySafeAreaPadding.y * 2.0f;
    data->DesiredSize.y = std::max(0.0f, std::min(fitted, room));
}

}  // namespace

SecondaryWindow::SecondaryWindow(const SecondaryWindowFrame& frame, bool& open) {
    if (!open) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Placed at the centre every frame, so dragging the title bar cannot move it.
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    const float min_width = frame.min_content_width + ImGui::GetStyle().WindowPadding.x * 2.0f;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
    if (frame.resizable) {
        ImGui::SetNextWindowSize(ImVec2(frame.default_width, 0.0f), ImGuiCond_FirstUseEver);
        // Only the width is the user's: the height grows and shrinks with the contents (a list
        // appearing, log lines arriving) instead of hiding them behind a scroll bar.
        ImGui::SetNextWindowSizeConstraints(ImVec2(min_width, 0.0f), ImVec2(FLT_MAX, FLT_MAX), fit_height_to_contents);
    } else {
        flags |= ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize;
        ImGui::SetNextWindowSizeConstraints(ImVec2(min_width, 0.0f), ImVec2(FLT_MAX, FLT_MAX));
    }
    visible_ = ImGui::Begin(frame.title, &open, flags);
    begun_ = true;
}

SecondaryWindow::~SecondaryWindow() {
    if (begun_) ImGui::End();
}

ScrollArea::ScrollArea(const char* id, float max_height) {
    key_ = ImGui::GetID(id);
    // Until the contents were measured once, the area takes its full height.
    const float measured = ImGui::GetStateStorage()->GetFloat(key_, max_height);
    visible_ = ImGui::BeginChild(id, ImVec2(0.0f, std::ceil(std::min(measured, max_height))), false);
}

ScrollArea::~ScrollArea() {
    // The cursor stands one item spacing below the last item; a child without border has no
    // padding, so that is the contents' height.
    const float height = std::max(0.0f, ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y);
    ImGui::EndChild();
    if (visible_) ImGui::GetStateStorage()->SetFloat(key_, height);
}

void vertical_gap(float height) { ImGui::Dummy(ImVec2(0.0f, height)); }

void heading(const char* text) {
    ImGui::SetWindowFontScale(kHeadingScale);
    ImGui::TextUnformatted(text);
    ImGui::SetWindowFontScale(1.0f);
}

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
