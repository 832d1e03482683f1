// The profile's log lines, oldest first, in a scroll area that grows with them up to 200
// points and then scrolls without following new lines.
#include <algorithm>

#include "app/views/display_scale.h"
#include "app/views/fonts.h"
#include "app/views/main_window.h"
#include "imgui.h"

namespace {

constexpr float kMaxLogHeight = 200.0f;  // points

}  // namespace

void draw_log_section(const ProfileState& profile, const UiTexts& texts) {
    view::heading(texts.logs_heading);

    const ImGuiStyle& style = ImGui::GetStyle();
    // Whether the lines were wider than the area in the last frame: then the area makes room
    // for its horizontal scroll bar.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID wide_key = ImGui::GetID("log_lines_wide");

    // Held for the drawing of the lines; only the visible ones are laid out.
    profile.logs.read([&](const LogLines& lines) {
        if (lines.empty()) return;
        const float line_height = ImGui::GetTextLineHeightWithSpacing();
        float height = std::min(pt(kMaxLogHeight), static_cast<float>(lines.size()) * line_height - style.ItemSpacing.y);
        if (storage->GetBool(wide_key)) height += style.ScrollbarSize;
        ImGui::BeginChild("log_lines", ImVec2(0.0f, height), false, ImGuiWindowFlags_HorizontalScrollbar);
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(lines.size()), line_height);
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const std::string& line = lines[static_cast<std::size_t>(i)];
                request_glyphs(line);
                ImGui::TextUnformatted(line.data(), line.data() + line.size());
            }
        }
        clipper.End();
        storage->SetBool(wide_key, ImGui::GetScrollMaxX() > 0.0f);
        ImGui::EndChild();
    });
}
