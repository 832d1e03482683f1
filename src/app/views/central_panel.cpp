// The central panel: header, tab strip, the shown profile's page and the save button.
#include <algorithm>

#include "app/views/main_window.h"
#include "imgui.h"

namespace {

// The page scrolls in whatever height is left above the save button, and no taller than
// its content was in the last frame.
void draw_page_area(AppState& state, const UiTexts& texts, const ViewServices& services, PanelActions& actions) {
    const float footer = 2 * ImGui::GetStyle().ItemSpacing.y + 1.0f + ImGui::GetFrameHeight();
    const float space = std::max(ImGui::GetFrameHeight(), ImGui::GetContentRegionAvail().y - footer);
    const float height = std::min(view::FittedChild::last_height("profile_page").value_or(space), space);
    const view::FittedChild page("profile_page", height);
    draw_profile_page(state, texts, services, actions);
}

}  // namespace

void draw_central_panel(AppState& state, const UiTexts& texts, const ViewServices& services, PanelActions& actions) {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
    if (ImGui::Begin("central_panel", nullptr, flags)) {
        draw_header(actions);
        ImGui::Separator();
        draw_tab_strip(state, actions);
        ImGui::Separator();
        clamp_selection(state);
        if (state.selected_tab < state.profiles.size()) draw_page_area(state, texts, services, actions);
        ImGui::Separator();
        if (ImGui::Button(view::label_with_id(texts.save_all_button, "save_all").c_str())) actions.save = true;
    }
    ImGui::End();
}
