// The windows the header opens: About, Manual, Settings and the restore dialog. Each is
// drawn while its flag is set, centred on the main window, not movable, not collapsible.
// Each hands back what its buttons asked for in this frame (its title-bar close button
// asks to close); the frame routine applies that after drawing.
#pragma once

#include <string_view>

#include "app/config.h"
#include "app/restore_job.h"
#include "app/ui_texts.h"
#include "app/views/view_services.h"

struct AboutRequests {
    bool close = false;
    std::string_view open_url{};  // an address for the browser, or empty
};
AboutRequests draw_about_window(const UiTexts& texts);

struct ManualRequests {
    bool close = false;
};
ManualRequests draw_manual_window(const UiTexts& texts);

// Edits go straight into the settings; OK asks to save them as well as to close.
struct SettingsRequests {
    bool close = false;
    bool save = false;
};
SettingsRequests draw_settings_window(AppSettings& settings, const UiTexts& texts);

struct RestoreDialogRequests {
    bool start = false;
    bool close = false;
    bool verify = false;
};
RestoreDialogRequests draw_restore_dialog(RestoreState& restore, const ViewServices& services);
