/*
 * Compares the system's entry with the wanted setting and changes it only where the two differ.
 */
#include "app/autostart.h"

#include "platform/executable_path.h"

std::expected<void, std::string> apply_autostart_with(bool autostart, AutostartStore& store,
                                                      const ExecutablePathSource& executable) {
    auto program = executable();
    // Checked before the setting is looked at, so a missing path is reported even when autostart
    // is off.
    if (!program) return std::unexpected(program.error());
    // Only presence counts: an entry pointing at an old location is left as it is.
    const auto enabled = store.query();
    // An unreadable entry is left untouched and counts as success.
    if (!enabled) return {};
    if (autostart && !*enabled) {
        (void)store.enable(*program);
    } else if (!autostart && *enabled) {
        (void)store.disable();
    }
    return {};
}

std::expected<void, std::string> apply_autostart(bool autostart) {
    auto store = system_autostart_store();
    return apply_autostart_with(autostart, *store, [] { return executable_path(); });
}
