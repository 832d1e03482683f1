// The page of the shown profile: its name row, then configuration, backup control and log,
// each in a group frame.
#include <algorithm>

#include "app/views/fonts.h"
#include "app/views/main_window.h"
#include "imgui.h"
#include "imgui_stdlib.h"

namespace {

// Draws the name field and, when there are at least two profiles, a delete button at the right
// edge. state.selected_tab must index an existing profile, since it is used here without a check.
void draw_name_row(AppState& state, const UiTexts& texts, PanelActions& actions) {
    BackupConfig& config = state.profiles[state.selected_tab].config;
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(texts.profile_name_label);
    ImGui::SameLine();
    if (ImGui::InputText("##profile_name", &config.name)) request_glyphs(config.name);

    // A single profile cannot be deleted.
    if (state.profiles.size() < 2) return;
    const char* label = "🗑##delete_tab";
    // The true argument leaves "##delete_tab" out of the measurement, so the width is the icon
    // plus the button's padding on both sides.
    const float width = ImGui::CalcTextSize(label, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x;
    ImGui::SameLine();
    // Right-aligns the button: with a right edge of 400 and a width of 30 it starts at 370. The
    // max keeps it from sliding back over the name field in a narrow window.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetContentRegionMax().x - width));
    if (ImGui::Button(label)) actions.delete_tab = state.selected_tab;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", texts.delete_tab_button);
}

}  // namespace

void draw_profile_page(AppState& state, const UiTexts& texts, const ViewServices& services, PanelActions& actions) {
    draw_name_row(state, texts, actions);
    // This reference is used by the lambdas below, so the profile list must not change during
    // drawing; a delete click is therefore only recorded in actions.
    ProfileState& profile = state.profiles[state.selected_tab];

    view::group_frame("configuration_frame",
                      [&] { draw_config_section(profile.config, state.selected_tab, texts, services); });
    ImGui::Separator();
    view::group_frame("backup_control_frame",
                      [&] { draw_backup_control(profile, state.selected_tab, texts, actions); });
    ImGui::Separator();
    view::group_frame("log_frame", [&] { draw_log_section(profile, texts); });
}
