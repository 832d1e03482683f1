#include "app/views/app.h"

#include <utility>

#include "app/verify_job.h"
#include "app/views/fonts.h"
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

}  // namespace

App::App(AppServices services_in, ViewServices view_services_in, bool system_fonts)
    : services(std::move(services_in)), view_services(std::move(view_services_in)) {
    if (system_fonts) install_fonts();
    if (services.store != nullptr) static_cast<AppState&>(*this) = load_app_state(*services.store);
    request_profile_glyphs(*this);
}

void App::apply_theme() const {
    if (settings.theme == Theme::Light) {
        ImGui::StyleColorsLight();
    } else {
        ImGui::StyleColorsDark();
    }
}

void App::update() {
    const UiTexts texts = ui_texts(settings.language);
    apply_theme();

    PanelActions actions;
    draw_central_panel(*this, texts, view_services, actions);
    apply_panel_actions(*this, actions, services);

    if (show_about && draw_about_window(show_about, texts, view_services)) show_about = false;
    if (show_manual && draw_manual_window(show_manual, texts)) show_manual = false;
    bool save_due = false;
    if (show_settings && draw_settings_window(show_settings, settings, texts)) {
        show_settings = false;
        save_due = true;
    }
    if (save_due && services.store != nullptr) save_app_state(*this, *services.store);

    if (actions.delete_tab) delete_tab(*this, *actions.delete_tab, services.store);

    if (restore.show_restore) {
        const RestoreDialogRequests requests = draw_restore_dialog(restore, view_services);
        if (requests.close) restore.show_restore = false;
        if (requests.start) start_restore_action(*this, services);
        if (requests.verify) start_verify(restore, services.restore_launch);
    }
    // The next frame is requested by the window loop, which redraws continuously.
}
