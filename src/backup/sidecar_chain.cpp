#include "backup/sidecar_chain.h"

#include "backup/backup_files.h"
#include "platform/path_text.h"

namespace fs = std::filesystem;

std::optional<BackupMetadata> find_chain_base(const fs::path& folder, const std::string& source_name,
                                              const LogCell& logs) {
    const auto newest = newest_json_entry(folder, logs);
    if (!newest) return std::nullopt;
    auto read = read_metadata(*newest);
    if (!read) return std::nullopt;
    std::optional<BackupMetadata> base = std::move(*read);

    // An incremental sidecar lists only what its run packed; without the runs before it,
    // everything unchanged since then would count as new.
    const auto name = parse_backup_file_name(path_text(newest->filename()));
    if (!name || !name->sidecar_of || name->source_name != source_name) return base;
    if (base->backup_type == BackupMode::Full) return base;
    const auto stored = list_stored_backups(folder, source_name);
    if (!stored) return base;

    for (auto run = stored->rbegin(); run != stored->rend(); ++run) {
        if (run->stamp >= name->stamp || !run->archive) continue;
        bool reached_full = false;
        for (const fs::path& sidecar : run->sidecars) {
            const auto older = read_metadata(sidecar);
            if (!older) continue;
            // Newer sidecars were merged first, so their entries stay.
            for (const auto& [key, file] : older->files) base->files.try_emplace(key, file);
            reached_full = reached_full || older->backup_type == BackupMode::Full;
        }
        if (reached_full) break;
    }
    return base;
}
