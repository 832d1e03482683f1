#include "app/views/view_services.h"

#include "platform/folder_picker.h"
#include "platform/open_url.h"

ViewServices system_view_services() {
    ViewServices services;
    services.pick_folder = [] { return pick_folder(); };
    // A browser that cannot be started changes nothing in the window.
    services.open_url = [](std::string_view url) { (void)open_url(url); };
    return services;
}
