// The application state behind the main window: built once before the first frame,
// then asked to draw every frame.
#pragma once

#include <string>

#include "app/app_actions.h"
#include "app/ui_texts.h"
#include "app/views/view_services.h"

class App {
public:
    // The program's App: system fonts, config.json in the working directory, the real
    // backup run, restore reader, folder dialog and browser.
    App();
    // With other services (tests: a store in a temporary folder, fake runners and pickers).
    // system_fonts false keeps the atlas the caller has built.
    App(AppServices services, ViewServices view_services, bool system_fonts = true);

    // Call before the toolkit starts a frame: keyboard input the toolkit does not map itself.
    static void prepare_input();

    // One frame: draws every window and applies the actions recorded while drawing.
    void update();

    // The window was asked to close (its close button, the system). This is where that
    // request is decided: without unsaved edits the window may close at once; with them the
    // user is asked first (save, discard or cancel).
    void request_close();
    // True once the window may close.
    bool close_confirmed() const { return close_confirmed_; }

    // Profiles or settings differ from what was last loaded or saved.
    bool has_unsaved_edits() const;

    // Profiles, settings and which windows are open: what the frame draws and its actions change.
    AppState state;
    AppServices services;
    ViewServices view_services;

private:
    void apply_theme() const;
    // Saves every profile and the settings; true when config.json was written.
    bool save();
    // Draws the question about unsaved edits and applies its answer.
    void ask_close_question(const UiTexts& texts, bool escape);

    // config.json's contents as last loaded or saved, in its own form.
    std::string saved_;
    bool close_question_ = false;
    bool close_save_failed_ = false;
    bool close_confirmed_ = false;
};
