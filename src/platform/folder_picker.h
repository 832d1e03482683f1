// The system's folder dialog: no title, no preset folder, blocks the calling (GUI) thread
// until the user chooses or cancels. Nothing when cancelled or when no dialog can be shown.
// Linked only into the window program.
#pragma once

#include <filesystem>
#include <optional>

std::optional<std::filesystem::path> pick_folder();
