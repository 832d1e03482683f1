// The tray icon's pictures: the program icon, small, with a coloured dot for the state.
#pragma once

#include <vector>

#include "main/icon.h"
#include "platform/desktop_shell.h"

// One image per TrayState, in its order: idle (the plain icon), running (a green dot),
// failed (a red dot). Without an icon the dots stand alone.
std::vector<TrayImage> tray_images(const IconImage* icon);
