/*
 * Adapts the full metadata reader to the archive list's sidecar interface, turning a failed read
 * into an empty result.
 */
#include "backup/metadata.h"
#include "restore/archive_list.h"

SidecarReader default_sidecar_reader() {
    return [](const std::filesystem::path& path) -> std::optional<SidecarSummary> {
        auto record = read_metadata(path);
        if (!record) return std::nullopt;
        return SidecarSummary{std::move(record->timestamp), record->backup_type};
    };
}
