#include "app/views/app.h"

#include "app/views/fonts.h"
#include "imgui.h"

App::App() { install_fonts(); }

void App::update() {
    // The central panel fills the whole window.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
    if (ImGui::Begin("central_panel", nullptr, flags)) {
        ImGui::SetWindowFontScale(1.4f);
        ImGui::TextUnformatted("Ostrivo");
        ImGui::SetWindowFontScale(1.0f);
    }
    ImGui::End();
}
