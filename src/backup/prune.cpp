#include "backup/prune.h"

#include <algorithm>
#include <system_error>

#include "platform/path_text.h"

namespace fs = std::filesystem;

namespace {

// The archive goes first: a sidecar left without its archive is passed over by the
// incremental base, while an archive without its sidecar would still be restored.
std::vector<fs::path> files_of(const StoredBackup& backup) {
    std::vector<fs::path> files;
    if (backup.archive) files.push_back(*backup.archive);
    files.insert(files.end(), backup.sidecars.begin(), backup.sidecars.end());
    return files;
}

void remove_backup(const StoredBackup& backup, bool dry_run, const LogCell& logs, PruneReport& report) {
    for (const fs::path& file : files_of(backup)) {
        if (dry_run) {
            append_log(logs, "Würde gelöscht: " + path_text(file));
            ++report.removed;
            continue;
        }
        std::error_code ec;
        fs::remove(file, ec);
        if (ec) {
            append_log(logs, "Warnung: " + path_text(file) + " konnte nicht gelöscht werden: " + ec.message());
            ++report.failed;
            // The sidecar stays with an archive that could not go.
            if (backup.archive && file == *backup.archive) return;
            continue;
        }
        append_log(logs, "Altes Backup gelöscht: " + path_text(file));
        ++report.removed;
    }
}

}  // namespace

std::vector<StoredBackup> backups_to_prune(const std::vector<StoredBackup>& backups, std::uint64_t keep,
                                           const std::string& spared_stamp) {
    if (keep == 0) return {};
    // Incremental runs before the first full one (the first of them found no base and
    // packed everything) make a chain of their own.
    std::vector<std::size_t> chain_starts;
    for (std::size_t i = 0; i < backups.size(); ++i)
        if (backups[i].full || i == 0) chain_starts.push_back(i);
    if (chain_starts.size() <= keep) return {};
    std::size_t cut = chain_starts[chain_starts.size() - keep];

    // A run just written whose stamp sorts before newer ones (the clock went back) keeps
    // its chain: everything from that chain's full backup on stays.
    const auto spared = std::find_if(backups.begin(), backups.end(),
                                     [&](const StoredBackup& b) { return !spared_stamp.empty() && b.stamp == spared_stamp; });
    if (spared != backups.end()) {
        std::size_t start = static_cast<std::size_t>(spared - backups.begin());
        while (start > 0 && !backups[start].full) --start;
        cut = std::min(cut, start);
    }
    return {backups.begin(), backups.begin() + static_cast<std::ptrdiff_t>(cut)};
}

PruneReport prune_backups(const fs::path& folder, const std::string& source_name, std::uint64_t keep,
                          const std::string& spared_stamp, bool dry_run, const LogCell& logs) {
    PruneReport report;
    if (keep == 0) return report;
    const auto stored = list_stored_backups(folder, source_name);
    if (!stored) {
        append_log(logs, "Warnung: alte Backups nicht aufgeräumt: " + stored.error().message());
        ++report.failed;
        return report;
    }
    for (const StoredBackup& backup : backups_to_prune(*stored, keep, spared_stamp))
        remove_backup(backup, dry_run, logs, report);
    return report;
}

PruneReport prune_folder(const fs::path& folder, std::uint64_t keep, bool dry_run, const LogCell& logs) {
    PruneReport report;
    const auto names = stored_source_names(folder);
    if (!names) {
        append_log(logs, "Fehler: " + names.error().message());
        ++report.failed;
        return report;
    }
    for (const std::string& name : *names) {
        const PruneReport one = prune_backups(folder, name, keep, {}, dry_run, logs);
        report.removed += one.removed;
        report.failed += one.failed;
    }
    return report;
}
