// The window program's life outside its window: the tray icon and its menu, notifications
// about the runs, and the requests of later starts to show the window. Asked once per turn
// of the window loop, whether the window is shown or hidden.
#pragma once

#include <memory>

#include "app/app_actions.h"
#include "app/run_watch.h"
#include "main/icon.h"
#include "platform/desktop_shell.h"
#include "platform/show_request.h"

class Desktop {
public:
    // The state and services are the window's; both outlive the Desktop.
    Desktop(AppState& state, const AppServices& services, const IconImage* icon, ShowRequests* show_requests);

    struct Requests {
        bool show = false;  // bring the window up (a tab may have been chosen)
        bool quit = false;  // end the program
    };
    Requests tick();

private:
    AppState& state_;
    const AppServices& services_;
    ShowRequests* show_requests_;
    std::unique_ptr<DesktopShell> shell_;
    RunWatch watch_;
};
