// The restore dialog: two folders, the archives a restore would extract as restore points,
// the files to restore and what to do with existing ones, the start, verify and close
// buttons or the running restore's or verification's progress, and its log. Its
// texts are German in every language.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <string>

#include "app/views/display_scale.h"
#include "app/views/fonts.h"
#include "app/views/restore_browser.h"
#include "app/views/secondary_window.h"
#include "app/views/secondary_windows.h"
#include "imgui.h"
#include "imgui_stdlib.h"
#include "platform/path_text.h"

namespace {

constexpr float kFieldWidth = 350.0f;  // points
constexpr float kFieldHeight = 24.0f;

// Label, text field and picker button on one row. A cancelled picker leaves the field.
void folder_row(const char* label, const char* field_id, const char* button_id, std::string& folder,
                const ViewServices& services) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The frame padding makes the field 24 points high; label and button line up with it.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                        ImVec2(style.FramePadding.x, std::max(0.0f, (pt(kFieldHeight) - ImGui::GetFontSize()) / 2.0f)));
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(pt(kFieldWidth));
    ImGui::InputText(field_id, &folder);
    ImGui::SameLine();
    if (ImGui::Button(button_id) && services.pick_folder) {
        if (const auto picked = services.pick_folder()) folder = path_text(*picked);
    }
    ImGui::PopStyleVar();
    request_glyphs(folder);
}

// The log under its lock for as long as its lines are drawn; only the visible ones are.
void restore_log(const LogCell& log) {
    log.read([](const LogLines& lines) {
        if (lines.empty()) return;
        vertical_gap(10.0f);
        ImGui::Separator();
        heading("Log:");
        const ScrollArea scroll("restore_log", 150.0f);
        if (!scroll) return;
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(std::min<std::size_t>(lines.size(), INT_MAX)));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const std::string& line = lines[static_cast<std::size_t>(i)];
                request_glyphs(line);
                ImGui::TextUnformatted(line.c_str(), line.c_str() + line.size());
            }
        }
    });
}

}  // namespace

RestoreDialogRequests draw_restore_dialog(RestoreState& restore, const ViewServices& services) {
    RestoreDialogRequests requests;
    const SecondaryWindow window({"Backup Wiederherstellen", "restore_dialog", 500.0f, true, 600.0f});
    requests.close = window.closed();
    if (!window) return requests;

    heading("Backup-Quelle auswählen");
    ImGui::Separator();
    folder_row("Backup-Ordner:", "##backup_folder", "📂##backup_folder", restore.restore_source, services);
    vertical_gap(10.0f);
    folder_row("Zielordner:", "##target_folder", "📂##target_folder", restore.restore_target, services);
    vertical_gap(10.0f);
    ImGui::Separator();

    if (!restore.restore_source.empty()) draw_restore_points(restore);
    vertical_gap(10.0f);
    draw_restore_files(restore);
    ImGui::Separator();

    const bool verifying = restore.verify_running.get();
    if (verifying || restore.restore_running.get()) {
        ImGui::TextUnformatted(verifying ? "🔄 Überprüfung läuft..." : "🔄 Wiederherstellung läuft...");
        float progress = restore.restore_progress.get();
        progress = progress >= 0.0f ? std::min(progress, 1.0f) : 0.0f;  // NaN reads as 0
        // The bar writes its value as a percentage.
        ImGui::ProgressBar(progress, ImVec2(-FLT_MIN, 0.0f));
    } else {
        const bool ready = !restore.restore_source.empty() && !restore.restore_target.empty();
        ImGui::BeginDisabled(!ready);
        if (ImGui::Button("↩ Wiederherstellen")) {
            requests.start = true;
            restore.restore_choice = dialog_restore_choice(restore);
        }
        ImGui::EndDisabled();
        ImGui::SameLine();
        // Needs only the backup folder: it reads the archives and writes nothing.
        ImGui::BeginDisabled(restore.restore_source.empty());
        if (ImGui::Button("Überprüfen")) requests.verify = true;
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (ImGui::Button("Schließen")) requests.close = true;
    }

    restore_log(restore.restore_log);
    return requests;
}
