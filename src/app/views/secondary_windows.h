// The windows the header opens: About, Manual, Settings and the restore dialog. Each is
// drawn while its flag is set, centred on the main window, not movable, not collapsible;
// its title-bar close button clears the flag.
#pragma once

#include "app/config.h"
#include "app/restore_job.h"
#include "app/ui_texts.h"
#include "app/views/view_services.h"

// Each returns true when the window's OK button was pressed in this frame; the frame
// routine then closes the window (and, for Settings, saves).
bool draw_about_window(bool& open, const UiTexts& texts, const ViewServices& services);
bool draw_manual_window(bool& open, const UiTexts& texts);
bool draw_settings_window(bool& open, AppSettings& settings, const UiTexts& texts);

// What the restore dialog's buttons asked for in this frame; applied after drawing.
struct RestoreDialogRequests {
    bool start = false;
    bool close = false;
    bool verify = false;
};
RestoreDialogRequests draw_restore_dialog(RestoreState& restore, const ViewServices& services);
