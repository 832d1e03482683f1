// One selectable label per profile, then the button that adds one.
#include "app/views/main_window.h"
#include "imgui.h"

// Lays the profile labels and the add button out on one line; a label changes the selection
// directly, the button only sets a flag.
void draw_tab_strip(AppState& state, PanelActions& actions) {
    ImGui::AlignTextToFramePadding();
    for (std::size_t i = 0; i < state.profiles.size(); ++i) {
        const std::string label = view::label_with_id(view::tab_title(state.profiles[i].config, i), "tab" + std::to_string(i));
        // Measured without the id part, which is not shown.
        const ImVec2 size = ImGui::CalcTextSize(label.c_str(), nullptr, true);
        if (ImGui::Selectable(label.c_str(), i == state.selected_tab, 0, size)) state.selected_tab = i;
        ImGui::SameLine();
    }
    if (ImGui::Button("+")) actions.add_tab = true;
}
