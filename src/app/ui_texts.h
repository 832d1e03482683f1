// The interface texts that follow the language setting: 40 keys in eight languages, held
// as constant UTF-8 data. Log lines, the restore dialog and the language names themselves
// are not part of it.
#pragma once

#include <string_view>

#include "app/config.h"

enum class TextKey : int {
    profile_name_label = 0,
    configuration_heading,
    source_path_label,
    destination_path_label,
    alt_destination_label,
    exceptions_label,
    use_gitignore_label,
    gitignore_checkbox,
    backup_mode_label,
    mode_full,
    mode_incremental,
    interval_label,
    unit_minutes,
    unit_hours,
    backup_control_heading,
    stop_button,
    start_button,
    status_running,
    status_stopped,
    last_backup_label,
    never_text,
    logs_heading,
    save_all_button,
    delete_tab_button,
    settings_title,
    language_label,
    autostart_label,
    autostart_checkbox,
    about_title,
    manual_title,
    features_text,
    quick_guide_text,
    appearance_label,
    theme_light,
    theme_dark,
    theme_system,
    // Verification and keeping the newest backups (profile form)
    verify_label,
    verify_checkbox,
    keep_label,
    keep_unit,
    // Running in the background (settings window)
    background_label,
    keep_running_checkbox,
    notifications_label,
    notifications_checkbox,
};

inline constexpr int kTextKeyCount = 44;

// All texts of one language, pointing into the constant table (nothing is copied).
// Multi-line texts separate their lines with '\n' and end without one.
struct UiTexts {
    const char* profile_name_label;
    const char* configuration_heading;
    const char* source_path_label;
    const char* destination_path_label;
    const char* alt_destination_label;
    const char* exceptions_label;
    const char* use_gitignore_label;
    const char* gitignore_checkbox;
    const char* backup_mode_label;
    const char* mode_full;
    const char* mode_incremental;
    const char* interval_label;
    const char* unit_minutes;
    const char* unit_hours;
    const char* backup_control_heading;
    const char* stop_button;
    const char* start_button;
    const char* status_running;
    const char* status_stopped;
    const char* last_backup_label;
    const char* never_text;
    const char* logs_heading;
    const char* save_all_button;
    const char* delete_tab_button;
    const char* settings_title;
    const char* language_label;
    const char* autostart_label;
    const char* autostart_checkbox;
    const char* about_title;
    const char* manual_title;
    const char* features_text;
    const char* quick_guide_text;
    const char* appearance_label;
    const char* theme_light;
    const char* theme_dark;
    const char* theme_system;
    // Verification and keeping the newest backups (profile form)
    const char* verify_label;
    const char* verify_checkbox;
    const char* keep_label;
    const char* keep_unit;

    // Running in the background (settings window)
    const char* background_label;
    const char* keep_running_checkbox;
    const char* notifications_label;
    const char* notifications_checkbox;

    // The question when the window closes with unsaved edits.
    const char* unsaved_title;
    const char* unsaved_message;
    const char* unsaved_save;
    const char* unsaved_discard;
    const char* unsaved_cancel;
    const char* unsaved_save_failed;
};

// A value outside the eight languages gives the German texts.
UiTexts ui_texts(Language language);

// One cell of the table. An out-of-range language or key gives an empty text.
std::string_view ui_text(Language language, TextKey key);

// The language selector's names: in the open list each language by its own name
// ("Deutsch"), while closed the enumeration's name ("German").
std::string_view language_list_name(Language language);
std::string_view language_closed_name(Language language);
