// The question when the window is closed with unsaved edits: save, discard or cancel.
#include <cfloat>
#include <string>

#include "app/views/app.h"
#include "app/views/display_scale.h"
#include "imgui.h"
#include "imgui_internal.h"

void App::draw_close_question(const UiTexts& texts, bool escape) {
    const std::string title = std::string(texts.unsaved_title) + "###close_question";
    if (!ImGui::IsPopupOpen(title.c_str())) ImGui::OpenPopup(title.c_str());
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(pt(360.0f), 0.0f), ImVec2(pt(480.0f), FLT_MAX));
    if (!ImGui::BeginPopupModal(title.c_str(), nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_NoSavedSettings)) {
        return;
    }
    enum class Answer { none, save, discard, cancel } answer = Answer::none;
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(texts.unsaved_message);
    if (close_save_failed_) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.4f, 0.35f, 1.0f));
        ImGui::TextUnformatted(texts.unsaved_save_failed);
        ImGui::PopStyleColor();
    }
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0.0f, pt(6.0f)));
    // Save stands first and takes the keyboard focus, so Enter saves.
    if (ImGui::Button(texts.unsaved_save)) answer = Answer::save;
    if (ImGui::IsWindowAppearing()) {
        ImGui::SetItemDefaultFocus();
        // Shown focused even when the question came from a click.
        ImGui::GetCurrentContext()->NavDisableHighlight = false;
    }
    ImGui::SameLine();
    if (ImGui::Button(texts.unsaved_discard)) answer = Answer::discard;
    ImGui::SameLine();
    if (ImGui::Button(texts.unsaved_cancel) || escape) answer = Answer::cancel;

    switch (answer) {
        case Answer::save:
            // A save that fails keeps the window open with the edits, and says so.
            close_save_failed_ = !save();
            if (!close_save_failed_) close_confirmed_ = true;
            close_question_ = close_save_failed_;
            break;
        case Answer::discard:
            close_confirmed_ = true;
            close_question_ = false;
            break;
        case Answer::cancel:
            close_question_ = false;
            close_save_failed_ = false;
            break;
        case Answer::none:
            break;
    }
    if (!close_question_) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
