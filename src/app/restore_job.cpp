#include "app/restore_job.h"

#include <cstddef>
#include <exception>

#include "app/logged_run.h"
#include "platform/path_text.h"
#include "restore/archive_list.h"

namespace {

// True when every archive was extracted.
bool restore_archives(const std::string& backup_folder, const std::string& target_folder, const LogCell& log,
                      const ProgressCell& progress, const Extractor& extractor) {
    const auto archives = list_archives(path_from_text(backup_folder));
    if (!archives) {
        append_log(log, "Fehler: " + archives.error());
        return false;
    }
    const std::size_t count = archives->size();
    append_log(log, std::to_string(count) + " Archive gefunden");

    const auto target = path_from_text(target_folder);
    // Shared by the archives of this run: a later one may replace what an earlier one wrote.
    sevenz::WrittenPaths written;
    bool all_extracted = true;
    for (std::size_t i = 0; i < count; ++i) {
        if (auto done = extract_archive((*archives)[i], target, log, extractor, written); !done) {
            append_log(log, "Fehler: " + done.error());
            all_extracted = false;
            break;
        }
        progress.set(static_cast<float>(i + 1) / static_cast<float>(count));
    }
    append_log(log, "Wiederherstellung abgeschlossen");
    return all_extracted;
}

}  // namespace

bool run_restore(const std::string& backup_folder, const std::string& target_folder, const LogCell& log,
                 const ProgressCell& progress, const SharedCell<bool>& running, const Extractor& extractor) noexcept {
    return run_logged(log, running, [&] {
        return restore_archives(backup_folder, target_folder, log, progress, extractor);
    });
}

void start_restore(RestoreState& state, const Extractor& extractor, const ThreadLauncher& launch) {
    state.restore_log.update([](LogLines& lines) {
        lines.clear();
        lines.push_back(log_stamp() + "Wiederherstellung gestartet");
    });
    state.restore_running.set(true);
    state.restore_progress.set(0.0f);

    try {
        launch([source = state.restore_source, target = state.restore_target, log = state.restore_log,
                progress = state.restore_progress, running = state.restore_running, extractor] {
            run_restore(source, target, log, progress, running, extractor);
        });
    } catch (const std::exception& e) {
        // Without a worker nothing would ever clear the flag and the dialog would wait forever.
        append_log(state.restore_log, std::string("Fehler: ") + e.what());
        state.restore_running.set(false);
    }
}
