// The Settings window: language, start with the system, look, and running in the background. Edits go straight into
// the settings in force; only OK saves them.
#include <algorithm>
#include <initializer_list>
#include <string>

#include "app/views/display_scale.h"
#include "app/views/secondary_window.h"
#include "app/views/secondary_windows.h"
#include "imgui.h"
#include "imgui_internal.h"

namespace {

// Wide enough for the longest entry and the arrow, so the box does not change width
// with the choice.
float combo_width(std::initializer_list<std::string_view> entries) {
    float widest = 0.0f;
    for (std::string_view entry : entries)
        widest = std::max(widest, ImGui::CalcTextSize(entry.data(), entry.data() + entry.size()).x);
    return widest + ImGui::GetStyle().FramePadding.x * 2.0f + ImGui::GetFrameHeight();
}

// ImGui 1.86's combo box, unlike its other widgets, does not report itself to the item
// hooks; this reports it under its id label while it is closed, so the UI tests find it.
bool begin_combo(const char* id, const char* preview) {
    if (ImGui::BeginCombo(id, preview)) return true;
#ifdef IMGUI_ENABLE_TEST_ENGINE
    ImGuiContext& g = *ImGui::GetCurrentContext();
    IMGUI_TEST_ENGINE_ITEM_INFO(g.LastItemData.ID, id, g.LastItemData.StatusFlags);
#endif
    return false;
}

void language_combo(Language& language) {
    float width = 0.0f;
    for (int i = 0; i < kLanguageCount; ++i) {
        const auto value = static_cast<Language>(i);
        width = std::max({width, combo_width({language_list_name(value)}), combo_width({language_closed_name(value)})});
    }
    ImGui::SetNextItemWidth(width);
    const std::string closed(language_closed_name(language));
    if (!begin_combo("##lang_combo", closed.c_str())) return;
    for (int i = 0; i < kLanguageCount; ++i) {
        const auto value = static_cast<Language>(i);
        const std::string name(language_list_name(value));
        if (ImGui::Selectable(name.c_str(), value == language)) language = value;
    }
    ImGui::EndCombo();
}

void theme_combo(Theme& theme, const UiTexts& texts) {
    const Theme values[] = {Theme::Light, Theme::Dark, Theme::System};
    const char* names[] = {texts.theme_light, texts.theme_dark, texts.theme_system};
    ImGui::SetNextItemWidth(combo_width({names[0], names[1], names[2]}));
    const char* closed = texts.theme_system;
    for (int i = 0; i < 3; ++i)
        if (values[i] == theme) closed = names[i];
    if (!begin_combo("##theme_combo", closed)) return;
    for (int i = 0; i < 3; ++i) {
        // The index keeps entries apart should two theme texts ever read the same.
        ImGui::PushID(i);
        if (ImGui::Selectable(names[i], values[i] == theme)) theme = values[i];
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

}  // namespace

SettingsRequests draw_settings_window(AppSettings& settings, const UiTexts& texts) {
    SettingsRequests requests;
    const SecondaryWindow window({texts.settings_title, "settings_window", 300.0f, false, 0.0f});
    requests.close = window.closed();
    if (!window) return requests;

    // Cell padding on both sides of a cell makes the 10-point gaps between columns and rows.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(pt(5.0f), pt(5.0f)));
    if (ImGui::BeginTable("settings_grid", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoPadOuterX)) {
        view::grid_label(texts.language_label);
        language_combo(settings.language);
        view::grid_label(texts.autostart_label);
        ImGui::Checkbox(texts.autostart_checkbox, &settings.autostart);
        view::grid_label(texts.appearance_label);
        theme_combo(settings.theme, texts);
        view::grid_label(texts.background_label);
        ImGui::Checkbox(texts.keep_running_checkbox, &settings.keep_running);
        view::grid_label(texts.notifications_label);
        ImGui::Checkbox(texts.notifications_checkbox, &settings.notifications);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    vertical_gap(10.0f);
    if (ImGui::Button("OK")) requests.close = requests.save = true;
    return requests;
}
