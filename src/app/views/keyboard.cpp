#include "app/views/keyboard.h"

#include <array>
#include <utility>

#include "imgui.h"
#include "imgui_internal.h"

namespace {

// GLFW's key code of S (its letters are their upper-case ASCII codes), the index into
// io.KeysDown.
constexpr int kKeyS = 'S';

bool escape_is_ours = false;

bool newly_down(const ImGuiIO& io, int key) {
    // Before NewFrame the durations are those of the last frame: below zero means it was up.
    return key >= 0 && io.KeysDown[key] && io.KeysDownDuration[key] < 0.0f;
}

// A list (combo box) or menu that Escape closes first; a modal question is not one of them.
bool open_list() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.OpenPopupStack.Size == 0) return false;
    const ImGuiWindow* top = g.OpenPopupStack.back().Window;
    return top == nullptr || (top->Flags & ImGuiWindowFlags_Modal) == 0;
}

}  // namespace

void prepare_keyboard_input() {
    ImGuiIO& io = ImGui::GetIO();
    // A field being edited takes Enter and Escape itself (io.WantTextInput lags a frame).
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const bool editing = g.ActiveId != 0 && g.ActiveId == g.InputTextState.ID;
    // Set or cleared every frame: nothing else writes this input.
    io.NavInputs[ImGuiNavInput_Activate] = newly_down(io, io.KeyMap[ImGuiKey_Enter]) && !editing ? 1.0f : 0.0f;
    escape_is_ours = newly_down(io, io.KeyMap[ImGuiKey_Escape]) && !editing && !open_list();
}

KeyboardCommands keyboard_commands() {
    const ImGuiIO& io = ImGui::GetIO();
    KeyboardCommands commands;
    commands.save = io.KeyCtrl && !io.KeyAlt && ImGui::IsKeyPressed(kKeyS, false);
    commands.close_dialog = std::exchange(escape_is_ours, false);
    return commands;
}

bool* frontmost_dialog_flag(AppState& state) {
    const std::array<std::pair<const char*, Dialog>, 4> dialogs = {{
        {"###about_window", Dialog::about},
        {"###manual_window", Dialog::manual},
        {"###settings_window", Dialog::settings},
        {"###restore_dialog", Dialog::restore},
    }};
    bool* front = nullptr;
    int front_index = -1;
    for (const auto& [name, dialog] : dialogs) {
        bool* flag = &dialog_flag(state, dialog);
        ImGuiWindow* window = ImGui::FindWindowByName(name);
        if (!*flag || window == nullptr || !window->Active) continue;
        const int index = ImGui::FindWindowDisplayIndex(window);
        if (index > front_index) {
            front_index = index;
            front = flag;
        }
    }
    return front;
}
