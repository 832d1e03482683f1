#include <cstdio>

#include "app/restore_job.h"
#include "cli/commands.h"
#include "cli/log_follower.h"
#include "platform/path_text.h"
#include "restore/archive_list.h"

int cli_restore(const Args& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "ostrivo-cli restore: needs BACKUP_DIR and TARGET_DIR\n\n%s", usage_text());
        return kExitUsage;
    }
    LogCell log;
    ProgressCell progress(0.0f);
    SharedCell<bool> running(true);
    append_log(log, "Wiederherstellung gestartet");
    bool restored = false;
    follow_job(log, progress,
               [&] { restored = run_restore(args[0], args[1], log, progress, running, default_extractor()); });
    return restored ? kExitOk : kExitFailed;
}

int cli_list(const Args& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "ostrivo-cli list: needs BACKUP_DIR\n\n%s", usage_text());
        return kExitUsage;
    }
    const ArchiveListArea area = archive_list_area(path_from_text(args[0]));
    std::printf("%s\n", area.heading.c_str());
    for (const auto& line : area.lines) std::printf("%s\n", line.c_str());
    return area.heading == kArchiveListErrorText ? kExitFailed : kExitOk;
}
