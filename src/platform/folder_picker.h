// The system's folder dialog: no title, no preset folder, blocks the calling (GUI) thread
// until the user chooses or cancels. Nothing when cancelled or when no dialog can be shown.
// Linked only into the window program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// The program's window, to which the dialog is modal: an X11 window id on Linux, an HWND
// on Windows; 0 for none.
void set_dialog_parent(std::uintptr_t native_window);

std::optional<std::filesystem::path> pick_folder();
