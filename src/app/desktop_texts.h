// Texts the desktop shows for the program outside its window: the tray icon's menu and
// tooltip, and the notifications. The desktop draws them itself (right to left where the
// language wants it), so unlike the window's texts the Arabic ones are in Arabic script.
// "{name}" in a title stands for the profile's name.
#pragma once

#include <string>

#include "app/config.h"
#include "app/run_watch.h"

struct DesktopTexts {
    const char* menu_open;
    const char* menu_start_all;
    const char* menu_stop_all;
    const char* menu_quit;
    const char* tooltip_idle;
    const char* tooltip_running;
    const char* tooltip_failed;
    const char* failed_title;
    const char* skipped_title;
    const char* verification_title;
    const char* recovered_title;
    const char* recovered_body;
};

// A value outside the eight languages gives the German texts.
DesktopTexts desktop_texts(Language language);

std::string tray_tooltip(const DesktopTexts& texts, TrayState state);

// The notification's title names the profile; its body is the run's first error line.
std::string notice_title(const DesktopTexts& texts, const Notice& notice);
std::string notice_body(const DesktopTexts& texts, const Notice& notice);
