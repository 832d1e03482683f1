// The application state behind the main window: built once before the first frame,
// then asked to draw every frame.
#pragma once

#include "app/app_actions.h"
#include "app/ui_texts.h"
#include "app/views/view_services.h"

class App : public AppState {
public:
    // The program's App: system fonts, config.json in the working directory, the real
    // backup run, restore reader, folder dialog and browser.
    App();
    // With other services (tests: a store in a temporary folder, fake runners and pickers).
    // system_fonts false keeps the atlas the caller has built.
    App(AppServices services, ViewServices view_services, bool system_fonts = true);

    // One frame: draws every window and applies the actions recorded while drawing.
    void update();

    AppServices services;
    ViewServices view_services;

private:
    void apply_theme() const;
};
