// Entry point of the window program: one copy per user session, then the window.
#include <cstdio>
#include <exception>

#include "main/icon.h"
#include "main/window.h"
#include "platform/instance_lock.h"

int main() {
    try {
        auto lock = acquire_instance_lock();
        if (!lock) {
            // A second start ends quietly; the running copy is left alone.
            if (lock.error().kind == InstanceLockError::Kind::already_running) return 0;
            std::fprintf(stderr, "Error: %s\n", lock.error().message.c_str());
            return 1;
        }
        const auto icon = decode_icon(embedded_icon_jpeg());
        WindowOptions options;
        options.icon = icon ? &*icon : nullptr;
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
