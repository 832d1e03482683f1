// The keys a desktop program is expected to know, on top of what ImGui does itself (Tab and
// Shift+Tab between fields, the arrow keys between widgets, Space on the focused one):
// Enter presses the focused button, Escape closes the dialog in front, Ctrl+S saves.
#pragma once

#include "app/app_actions.h"

// Before ImGui starts a frame: Enter on a focused button (ImGui 1.86 leaves Enter to text
// fields), and whether an Escape in this frame is ours or closes a list or ends an edit.
void prepare_keyboard_input();

// What the keys asked for in this frame; read once per frame, before drawing.
struct KeyboardCommands {
    bool save = false;          // Ctrl+S
    bool close_dialog = false;  // Escape, when no list is open and no field is being edited
};
KeyboardCommands keyboard_commands();

// The flag of the open dialog drawn in front (About, Manual, Settings, restore), or nothing.
bool* frontmost_dialog_flag(AppState& state);
