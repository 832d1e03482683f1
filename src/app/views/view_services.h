// What the views ask of the system, as function objects so that UI tests can stand in for
// the desktop's folder dialog and browser.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

struct ViewServices {
    // Blocks until the user picks a folder or cancels (nothing).
    std::function<std::optional<std::filesystem::path>()> pick_folder;
    // Hands a web address to the default browser.
    std::function<void(std::string_view url)> open_url;
};

// The desktop's own folder dialog and browser.
ViewServices system_view_services();
