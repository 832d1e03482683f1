#include "app/views/close_question.h"

#include <cfloat>
#include <string>

#include "app/views/display_scale.h"
#include "imgui.h"
#include "imgui_internal.h"

namespace {

// The popup's identity: the part of its title from "###" on.
constexpr const char* kPopupId = "###close_question";

}  // namespace

CloseAnswer draw_close_question(const UiTexts& texts, bool save_failed, bool escape) {
    CloseAnswer answer = CloseAnswer::none;
    const std::string title = std::string(texts.unsaved_title) + kPopupId;
    if (!ImGui::IsPopupOpen(title.c_str())) ImGui::OpenPopup(title.c_str());
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(pt(360.0f), 0.0f), ImVec2(pt(480.0f), FLT_MAX));
    if (!ImGui::BeginPopupModal(title.c_str(), nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_NoSavedSettings)) {
        return answer;
    }
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(texts.unsaved_message);
    if (save_failed) {
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.4f, 0.35f, 1.0f));
        ImGui::TextUnformatted(texts.unsaved_save_failed);
        ImGui::PopStyleColor();
    }
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0.0f, pt(6.0f)));
    // Save stands first and takes the keyboard focus, so Enter saves.
    if (ImGui::Button(texts.unsaved_save)) answer = CloseAnswer::save;
    if (ImGui::IsWindowAppearing()) {
        ImGui::SetItemDefaultFocus();
        // Shown focused even when the question came from a click.
        ImGui::GetCurrentContext()->NavDisableHighlight = false;
    }
    ImGui::SameLine();
    if (ImGui::Button(texts.unsaved_discard)) answer = CloseAnswer::discard;
    ImGui::SameLine();
    if (ImGui::Button(texts.unsaved_cancel) || escape) answer = CloseAnswer::cancel;
    ImGui::EndPopup();
    return answer;
}

void dismiss_close_question() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID id = ImGui::GetID(kPopupId);
    for (int level = 0; level < g.OpenPopupStack.Size; ++level) {
        if (g.OpenPopupStack[level].PopupId != id) continue;
        // As closing it from inside would: focus back to the window under it, no keyboard
        // highlight there for one frame.
        ImGui::ClosePopupToLevel(level, true);
        if (ImGuiWindow* window = g.NavWindow) window->DC.NavHideHighlightOneFrame = true;
        return;
    }
}
