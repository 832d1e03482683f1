/*
 * Runs a restore on a background thread and reports through shared cells. start_restore() resets
 * the log, flag and progress, then launches a worker with its own copies of the settings. The
 * worker enters run_restore(), where run_logged() turns an exception into a log line and clears
 * the running flag at the end. The restore itself lists the archives, narrows them to the chosen
 * point's chain, skips those without selected files and extracts the others in order until one
 * fails.
 */
#include "app/restore_job.h"

#include <cstddef>
#include <exception>
#include <optional>
#include <span>
#include <vector>

#include "app/logged_run.h"
#include "platform/path_text.h"
#include "restore/archive_list.h"
#include "restore/restore_point.h"

namespace {

// The archives of the chosen point, or every one; logs why when there is no such point.
std::optional<std::vector<std::filesystem::path>> chosen_archives(std::vector<std::filesystem::path> archives,
                                                                  const RestoreChoice& choice, const LogCell& log) {
    // An empty until means that no point was chosen, so the whole list is used.
    if (choice.until.empty()) return archives;
    const auto points = restore_points(archives, light_sidecar_reader());
    const auto point = find_restore_point(points, choice.until);
    if (!point) {
        append_log(log, "Fehler: " + point.error());
        return std::nullopt;
    }
    // The point is an index into points, so both calls need the same list.
    auto chain = restore_chain(points, *point);
    append_log(log, "Wiederherstellungspunkt " + path_text(points[*point].archive.filename()) + ": " +
                        std::to_string(chain.size()) + " von " + std::to_string(archives.size()) + " Archiven");
    return chain;
}

// True when every archive was extracted.
bool restore_archives(const std::string& backup_folder, const std::string& target_folder, const LogCell& log,
                      const ProgressCell& progress, const Extractor& extractor, const RestoreChoice& choice) {
    const auto listed = list_archives(path_from_text(backup_folder));
    if (!listed) {
        append_log(log, "Fehler: " + listed.error());
        return false;
    }
    append_log(log, std::to_string(listed->size()) + " Archive gefunden");
    const auto archives = chosen_archives(*listed, choice, log);
    // The reason is already in the log, and nothing has been extracted yet.
    if (!archives) return false;
    const std::size_t count = archives->size();
    if (!choice.selection.everything()) append_log(log, "Nur ausgewählte Dateien werden wiederhergestellt");
    if (choice.keep_existing) append_log(log, "Vorhandene Dateien bleiben erhalten");

    const auto target = path_from_text(target_folder);
    // Shared by the archives of this run: a later one may replace what an earlier one wrote.
    sevenz::WrittenPaths written;
    ExtractChoice extract_choice;
    // With everything selected, select stays unset. The lambda refers to choice, which outlives
    // extract_choice, a local of this call.
    if (!choice.selection.everything())
        extract_choice.select = [&choice](std::span<const std::string> parts, bool is_dir) {
            return choice.selection.selects(parts, is_dir);
        };
    extract_choice.keep_existing = choice.keep_existing;
    bool all_extracted = true;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& archive = (*archives)[i];
        // An archive whose header names nothing selected is not opened for decoding; one
        // whose header cannot be read goes on to the extraction, which says why.
        if (const auto holds = holds_selected(archive, choice.selection); holds && !*holds) {
            append_log(log, "Übersprungen, keine ausgewählten Dateien: " + path_text(archive));
            // A skipped archive counts as finished, so the progress still reaches 1 when the last
            // archives are skipped.
            progress.set(static_cast<float>(i + 1) / static_cast<float>(count));
            continue;
        }
        // Set anew for each archive because the lambda captures i by value. With the second of
        // four archives half done, the progress is (1 + 0.5) / 4 = 0.375; a total of 0 counts as
        // no share and avoids a division by zero.
        extract_choice.on_progress = [&progress, i, count](std::uint64_t done, std::uint64_t total) {
            const double share = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
            progress.set(static_cast<float>((static_cast<double>(i) + share) / static_cast<double>(count)));
        };
        // The first failure ends the loop, so no later archive is extracted after it and the
        // progress stays where it stopped.
        if (auto done = extract_archive(archive, target, log, extractor, written, extract_choice); !done) {
            append_log(log, "Fehler: " + done.error());
            all_extracted = false;
            break;
        }
        // Puts the progress at the exact end of this archive's share, even if the extraction never
        // reported any.
        progress.set(static_cast<float>(i + 1) / static_cast<float>(count));
    }
    append_log(log, "Wiederherstellung abgeschlossen");
    return all_extracted;
}

}  // namespace

bool run_restore(const std::string& backup_folder, const std::string& target_folder, const LogCell& log,
                 const ProgressCell& progress, const SharedCell<bool>& running, const Extractor& extractor,
                 const RestoreChoice& choice) noexcept {
    // Capturing by reference works because run_logged() calls the body before it returns.
    return run_logged(log, running, [&] {
        return restore_archives(backup_folder, target_folder, log, progress, extractor, choice);
    });
}

void start_restore(RestoreState& state, const Extractor& extractor, const ThreadLauncher& launch) {
    // Done before the launch; clearing afterwards could remove lines the worker had already
    // written.
    state.restore_log.update([](LogLines& lines) {
        lines.clear();
        lines.push_back(log_stamp() + "Wiederherstellung gestartet");
    });
    // Also has to come before the launch: a short run could clear the flag first, and setting it
    // afterwards would leave it true with no worker.
    state.restore_running.set(true);
    state.restore_progress.set(0.0f);

    try {
        // Everything is captured by value, because the detached worker may still run when state is
        // gone. The copied cells share their contents with those in state, which is how the dialog
        // sees the reports.
        launch([source = state.restore_source, target = state.restore_target, log = state.restore_log,
                progress = state.restore_progress, running = state.restore_running, extractor,
                choice = state.restore_choice] {
            run_restore(source, target, log, progress, running, extractor, choice);
        });
    } catch (const std::exception& e) {
        // Without a worker nothing would ever clear the flag and the dialog would wait forever.
        append_log(state.restore_log, std::string("Fehler: ") + e.what());
        state.restore_running.set(false);
    }
}
