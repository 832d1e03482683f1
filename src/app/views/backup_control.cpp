// Start or stop, the status, the progress while running and the time of the last backup.
#include <string>

#include "app/views/main_window.h"
#include "imgui.h"

namespace {

// Out-of-range values (and NaN) are shown as an empty or a full bar.
float shown_fraction(float progress) {
    if (!(progress > 0.0f)) return 0.0f;
    return progress < 1.0f ? progress : 1.0f;
}

}  // namespace

void draw_backup_control(const ProfileState& profile, std::size_t index, const UiTexts& texts,
                         PanelActions& actions) {
    view::heading(texts.backup_control_heading);

    if (profile.is_running.get()) {
        if (ImGui::Button(view::label_with_id(texts.stop_button, "stop_backup").c_str())) actions.stop_backup = index;
        ImGui::SameLine();
        ImGui::TextUnformatted(texts.status_running);
        ImGui::SameLine();
        ImGui::ProgressBar(shown_fraction(profile.progress.get()));
        view::report_last_item("##progress");
    } else {
        if (ImGui::Button(view::label_with_id(texts.start_button, "start_backup").c_str())) actions.start_backup = index;
        ImGui::SameLine();
        ImGui::TextUnformatted(texts.status_stopped);
    }

    const std::optional<std::string> last = profile.last_backup.get();
    const std::string line = std::string(texts.last_backup_label) + " " + (last ? *last : texts.never_text);
    ImGui::TextUnformatted(line.c_str());
}
