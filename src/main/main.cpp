// Entry point of the window program: one copy per user session, then the window.
#include <cstdio>
#include <exception>

#include "main/icon.h"
#include "main/window.h"
#include "platform/instance_lock.h"
#include "platform/show_request.h"

int main() {
    try {
        auto lock = acquire_instance_lock();
        if (!lock) {
            // A second start asks the running copy to show its window (it may be hidden in
            // the background) and ends quietly, whether or not the request got through.
            if (lock.error().kind == InstanceLockError::Kind::already_running) {
                (void)send_show_request();
                return 0;
            }
            std::fprintf(stderr, "Error: %s\n", lock.error().message.c_str());
            return 1;
        }
        const auto icon = decode_icon(embedded_icon_jpeg());
        // Without the channel the program runs as before; only later starts cannot reach it.
        auto show_requests = listen_for_show_requests();
        WindowOptions options;
        options.icon = icon ? &*icon : nullptr;
        options.show_requests = show_requests ? &*show_requests : nullptr;
        if (auto shown = run_window(options); !shown) {
            std::fprintf(stderr, "Error: %s\n", shown.error().c_str());
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Error: %s\n", e.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "Error: unexpected failure\n");
        return 1;
    }
}
