#include "app/views/app.h"

#include <utility>

#include "app/verify_job.h"
#include "app/views/close_question.h"
#include "app/views/fonts.h"
#include "app/views/keyboard.h"
#include "app/views/main_window.h"
#include "app/views/secondary_windows.h"
#include "imgui.h"

namespace {

// Names and paths of the loaded profiles may hold characters the base atlas lacks.
void request_profile_glyphs(const AppState& state) {
    for (const ProfileState& profile : state.profiles) {
        const BackupConfig& c = profile.config;
        for (const std::string* text : {&c.name, &c.source_path, &c.destination_path, &c.destination_path_alt,
                                        &c.exceptions, &c.interval_value}) {
            request_glyphs(*text);
        }
    }
}

// What config.json would hold for the state, to tell whether anything changed since a save.
std::string config_text_of(const AppState& state) {
    ConfigFile file;
    file.settings = state.settings;
    for (const ProfileState& profile : state.profiles) file.backups.push_back(profile.config);
    return serialize_config(file);
}

// The looks drawn half-transparent by the toolkit (windows, popups, fields, title bars) made
// opaque in the same colour as they show over a window, so that dialogs do not let the main
// window's labels show through.
void make_opaque(ImGuiStyle& style) {
    const ImVec4 base = style.Colors[ImGuiCol_WindowBg];
    const ImVec4 under(base.x, base.y, base.z, 1.0f);
    const auto over = [&under](ImVec4 c) {
        return ImVec4(c.x * c.w + under.x * (1 - c.w), c.y * c.w + under.y * (1 - c.w), c.z * c.w + under.z * (1 - c.w),
                      1.0f);
    };
    for (ImGuiCol col : {ImGuiCol_WindowBg, ImGuiCol_PopupBg, ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered,
                         ImGuiCol_FrameBgActive, ImGuiCol_TitleBg, ImGuiCol_TitleBgActive, ImGuiCol_TitleBgCollapsed}) {
        style.Colors[col] = over(style.Colors[col]);
    }
}

}  // namespace

App::App(AppServices services_in, ViewServices view_services_in, bool system_fonts)
    : services(std::move(services_in)), view_services(std::move(view_services_in)) {
    if (system_fonts) install_fonts();
    if (services.store != nullptr) state = load_app_state(*services.store);
    saved_ = config_text_of(state);
    request_profile_glyphs(state);
    // Tab, the arrow keys, Space and Enter reach the widgets; the mouse works as before.
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
}

void App::prepare_input() { prepare_keyboard_input(); }

void App::apply_theme() const {
    if (state.settings.theme == Theme::Light) {
        ImGui::StyleColorsLight();
    } else {
        ImGui::StyleColorsDark();
    }
    make_opaque(ImGui::GetStyle());
}

bool App::has_unsaved_edits() const { return config_text_of(state) != saved_; }

bool App::save() {
    if (services.store == nullptr || !save_app_state(state, *services.store)) return false;
    saved_ = config_text_of(state);
    return true;
}

void App::request_close() {
    if (!has_unsaved_edits()) {
        close_confirmed_ = true;
        return;
    }
    close_question_ = true;
    close_save_failed_ = false;
}

void App::update() {
    const UiTexts texts = ui_texts(state.settings.language);
    apply_theme();
    const KeyboardCommands keys = keyboard_commands();

    PanelActions actions;
    draw_central_panel(state, texts, view_services, actions);
    // Saving is done here, where it is known whether config.json was written.
    const bool save_requested = actions.save || keys.save;
    actions.save = false;
    apply_panel_actions(state, actions, services);
    if (save_requested) save();

    if (state.show_about) {
        const AboutRequests requests = draw_about_window(texts);
        // A browser that cannot be started changes nothing here.
        if (!requests.open_url.empty() && view_services.open_url) view_services.open_url(requests.open_url);
        if (requests.close) state.show_about = false;
    }
    if (state.show_manual && draw_manual_window(texts).close) state.show_manual = false;
    if (state.show_settings) {
        const SettingsRequests requests = draw_settings_window(state.settings, texts);
        if (requests.close) state.show_settings = false;
        if (requests.save) save();
    }

    if (actions.delete_tab) {
        delete_tab(state, *actions.delete_tab, nullptr);
        save();
    }

    if (state.restore.show_restore) {
        const RestoreDialogRequests requests = draw_restore_dialog(state.restore, view_services);
        if (requests.close) state.restore.show_restore = false;
        if (requests.start) start_restore_action(state, services);
        if (requests.verify) start_verify(state.restore, services.restore_launch);
    }

    if (close_question_) {
        ask_close_question(texts, keys.close_dialog);
    } else if (keys.close_dialog) {
        // Escape: the dialog in front, as its title-bar close button would.
        if (bool* open = frontmost_dialog_flag(state)) *open = false;
    }
    // The next frame is requested by the window loop, which redraws continuously.
}

void App::ask_close_question(const UiTexts& texts, bool escape) {
    switch (draw_close_question(texts, close_save_failed_, escape)) {
        case CloseAnswer::save:
            // A save that fails keeps the window open with the edits, and says so.
            close_save_failed_ = !save();
            if (!close_save_failed_) close_confirmed_ = true;
            close_question_ = close_save_failed_;
            break;
        case CloseAnswer::discard:
            close_confirmed_ = true;
            close_question_ = false;
            break;
        case CloseAnswer::cancel:
            close_question_ = false;
            close_save_failed_ = false;
            break;
        case CloseAnswer::none:
            break;
    }
    if (!close_question_) dismiss_close_question();
}
