// The configuration grid of a profile: folders, exceptions, .gitignore, mode, interval,
// verification and how many backups to keep.
// Edits go straight into the profile's config; nothing is checked here.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "app/views/display_scale.h"
#include "app/views/fonts.h"
#include "app/views/main_window.h"
#include "imgui.h"
#include "imgui_stdlib.h"
#include "platform/path_text.h"

namespace {

// Points.
constexpr float kFieldWidth = 400.0f;
constexpr float kIntervalWidth = 100.0f;
constexpr float kFieldHeight = 24.0f;
constexpr float kCellSpacing = 10.0f;

void text_field(const char* id, std::string& value, float width) {
    ImGui::SetNextItemWidth(pt(width));
    if (ImGui::InputText(id, &value)) request_glyphs(value);
}

void folder_row(const char* label, const char* field_id, const char* button_id, std::string& value,
                const ViewServices& services) {
    view::grid_label(label);
    text_field(field_id, value, kFieldWidth);
    ImGui::TableNextColumn();
    if (ImGui::Button(button_id) && services.pick_folder) {
        // Blocks the frame until the dialog closes; a cancel leaves the field as it was.
        if (const auto folder = services.pick_folder()) {
            value = path_text(*folder);
            request_glyphs(value);
        }
    }
}

// A combo box as wide as its longest entry, its state kept under id.
template <class T>
void choice(const std::string& id, T& value, const char* first_text, T first, const char* second_text, T second) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float text_width = std::max(ImGui::CalcTextSize(first_text).x, ImGui::CalcTextSize(second_text).x);
    ImGui::SetNextItemWidth(text_width + 2 * style.FramePadding.x + style.ItemInnerSpacing.x + ImGui::GetFrameHeight());
    if (ImGui::BeginCombo(id.c_str(), value == second ? second_text : first_text)) {
        if (ImGui::Selectable(first_text, value == first)) value = first;
        if (ImGui::Selectable(second_text, value == second)) value = second;
        ImGui::EndCombo();
    } else {
        view::report_last_item(id.c_str());
    }
}

}  // namespace

void draw_config_section(BackupConfig& config, std::size_t selected_tab, const UiTexts& texts,
                         const ViewServices& services) {
    view::heading(texts.configuration_heading);

    const ImGuiStyle& style = ImGui::GetStyle();
    // Fields 24 high with their text centred; the rest of the row follows suit.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(style.FramePadding.x, std::max(0.0f, (pt(kFieldHeight) - ImGui::GetFontSize()) / 2)));
    // Half the gap on each side of a cell makes the gap between two cells.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(pt(kCellSpacing) / 2, pt(kCellSpacing) / 2));
    if (ImGui::BeginTable("config_grid", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit)) {
        folder_row(texts.source_path_label, "##source_path", "📂##pick_source", config.source_path, services);
        folder_row(texts.destination_path_label, "##destination_path", "📂##pick_destination",
                   config.destination_path, services);
        folder_row(texts.alt_destination_label, "##destination_path_alt", "📂##pick_destination_alt",
                   config.destination_path_alt, services);

        view::grid_label(texts.exceptions_label);
        text_field("##exceptions", config.exceptions, kFieldWidth);

        view::grid_label(texts.use_gitignore_label);
        ImGui::Checkbox(view::label_with_id(texts.gitignore_checkbox, "use_gitignore").c_str(), &config.use_gitignore);

        view::grid_label(texts.backup_mode_label);
        choice("##backup_mode_" + std::to_string(selected_tab), config.backup_mode, texts.mode_full, BackupMode::Full,
               texts.mode_incremental, BackupMode::Incremental);

        view::grid_label(texts.interval_label);
        text_field("##interval_value", config.interval_value, kIntervalWidth);
        ImGui::SameLine();
        choice(std::string("##interval_unit"), config.interval_unit, texts.unit_minutes, IntervalUnit::Minutes,
               texts.unit_hours, IntervalUnit::Hours);

        view::grid_label(texts.verify_label);
        ImGui::Checkbox(view::label_with_id(texts.verify_checkbox, "verify_after_backup").c_str(),
                        &config.verify_after_backup);

        view::grid_label(texts.keep_label);
        ImGui::SetNextItemWidth(kIntervalWidth);
        // Edited as a signed number: typed into an unsigned one, "-1" would wrap round.
        int keep = static_cast<int>(std::min<std::uint64_t>(config.keep_backups, INT_MAX));
        if (ImGui::InputScalar("##keep_backups", ImGuiDataType_S32, &keep) && keep >= 0)
            config.keep_backups = static_cast<std::uint64_t>(keep);
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(texts.keep_unit);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar(2);
}
