// Restore points: any archive of a folder stands for the state of its source as of that
// archive, which the archives from the newest full backup at or before it through it hold.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "restore/archive_list.h"

struct RestorePoint {
    std::filesystem::path archive;
    std::string source_name;
    std::string stamp;  // "YYYY-MM-DD_HH-MM-SS" from the name; empty when it carries none
    bool full = true;
};

// The archives in restore order with their source name and kind. The kind comes from the
// run's own sidecar name ("{stem}.FULL.json" / ".INCR.json"), else from the sidecar the
// archive list reads, else from the file name as the list shows it. Names not written by
// a run take the parts before their sort key as source name.
std::vector<RestorePoint> restore_points(const std::vector<std::filesystem::path>& archives,
                                         const SidecarReader& read_sidecar);

// The archives that restore point `point` extracts, in order: those of its source name
// from the newest full one at or before it through it (from the first one of the source
// name when none before it is full).
std::vector<std::filesystem::path> restore_chain(const std::vector<RestorePoint>& points, std::size_t point);

// The point named by an archive's file name (with or without ".7z"), or by a time: a
// stamp or its beginning ("2024-01-15", "2024-01-15_10-30", "2024-01-15 10:30:00"), which
// picks the newest archive at or before it. A time is refused when the folder holds
// backups of more than one source name. Errors are German, for the log.
std::expected<std::size_t, std::string> find_restore_point(const std::vector<RestorePoint>& points,
                                                           std::string_view name_or_stamp);
