// Placeholder bodies until the windows are drawn.
#include "app/views/secondary_windows.h"

// Draws nothing and asks for nothing: each body ignores its arguments and returns false or
// requests with no flag set.
bool draw_about_window(bool&, const UiTexts&, const ViewServices&) { return false; }
bool draw_manual_window(bool&, const UiTexts&) { return false; }
bool draw_settings_window(bool&, AppSettings&, const UiTexts&) { return false; }
RestoreDialogRequests draw_restore_dialog(RestoreState&, const ViewServices&) { return {}; }
