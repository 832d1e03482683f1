// The production wiring of the window's actions. Kept apart from the actions so that
// programs and tests that bring their own services do not link the backup and restore
// engines through it.
#include "app/app_actions.h"
#include "app/autostart.h"

AppServices default_app_services() {
    ConfigStore& store = default_config_store();
    store.set_apply_autostart(apply_autostart);
    return AppServices{
        .store = &store,
        .worker = WorkerServices{.run_backup = default_backup_runner()},
        .extractor = default_extractor(),
    };
}
