/*
 * Turns a list of archives into restore points, finds one by file name or time, and collects the
 * archives needed to reach it. restore_points keeps the order of its input, and restore_chain
 * relies on that order when it walks back to a full backup. The index from find_restore_point is
 * valid only for the vector it was searched in.
 */
#include "restore/restore_point.h"

#include <set>
#include <system_error>

#include "backup/backup_files.h"
#include "platform/path_text.h"

namespace fs = std::filesystem;

namespace {

// Looks at the entry itself, so a symbolic link does not count; a failed query gives false as
// well.
bool is_file(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// "2024-01-15 10:30:00" and "2024-01-15_10-30-00" alike, as the stamp's characters.
std::string stamp_form(std::string_view text) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == ' ' || out[i] == 'T') out[i] = '_';
        if (out[i] == ':') out[i] = '-';
    }
    return out;
}

bool is_stamp_beginning(std::string_view text) {
    // A '0' here stands for any digit, other characters must match exactly: "2024-01" passes,
    // "2024/01" does not. At least the four digits of the year are needed.
    constexpr std::string_view shape = "0000-00-00_00-00-00";
    if (text.size() < 4 || text.size() > shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == '0' ? !digit : text[i] != shape[i]) return false;
    }
    return true;
}

}  // namespace

std::vector<RestorePoint> restore_points(const std::vector<fs::path>& archives, const SidecarReader& read_sidecar) {
    std::vector<RestorePoint> points;
    points.reserve(archives.size());
    for (const fs::path& archive : archives) {
        RestorePoint point{archive, {}, {}, true};
        const std::string file_name = path_text(archive.filename());
        if (const auto name = parse_backup_file_name(file_name)) {
            point.source_name = name->source_name;
            point.stamp = name->stamp;
            const std::string stem = file_name.substr(0, file_name.size() - 3);
            const fs::path folder = archive.parent_path();
            // Checked before the INCR record, so the archive counts as full if both exist.
            if (is_file(folder / path_from_text(stem + ".FULL.json"))) {
                points.push_back(std::move(point));
                continue;
            }
            if (is_file(folder / path_from_text(stem + ".INCR.json"))) {
                point.full = false;
                points.push_back(std::move(point));
                continue;
            }
        } else {
            // The parts before the sort key: "X" for "X_2024-01-15_10-30-00_INCR.7z".
            const std::string stem = path_text(archive.stem());
            std::vector<std::size_t> cuts;
            for (std::size_t at = stem.find('_'); at != std::string::npos; at = stem.find('_', at + 1)) cuts.push_back(at);
            // "A_B_2024-01-15_10-30-00_INCR" has four cuts; the second ends the name, giving
            // "A_B". The stamp stays empty here, so such an archive can be found only by its name.
            point.source_name = cuts.size() >= 3 ? stem.substr(0, cuts[cuts.size() - 3]) : std::string();
        }
        point.full = archive_list_line(archive, read_sidecar).kind == "VOLL";
        points.push_back(std::move(point));
    }
    return points;
}

std::vector<fs::path> restore_chain(const std::vector<RestorePoint>& points, std::size_t point) {
    if (point >= points.size()) return {};
    const std::string& source = points[point].source_name;
    std::size_t first = point;
    // Counting down inside the condition visits point first and 0 last without the unsigned index
    // wrapping. If no full backup turns up, first ends at the earliest archive of the source.
    for (std::size_t i = point + 1; i-- > 0;) {
        if (points[i].source_name != source) continue;
        first = i;
        if (points[i].full) break;
    }
    std::vector<fs::path> chain;
    // For full A, incremental A, full B, incremental A and point 3, first is 0 and the chain holds
    // archives 0, 1 and 3.
    for (std::size_t i = first; i <= point; ++i)
        if (points[i].source_name == source) chain.push_back(points[i].archive);
    return chain;
}

std::expected<std::size_t, std::string> find_restore_point(const std::vector<RestorePoint>& points,
                                                           std::string_view name_or_stamp) {
    for (std::size_t i = points.size(); i-- > 0;) {
        const std::string name = path_text(points[i].archive.filename());
        if (name == name_or_stamp || name == std::string(name_or_stamp) + ".7z") return i;
    }
    const std::string wanted = stamp_form(name_or_stamp);
    if (!is_stamp_beginning(wanted))
        return std::unexpected("Kein Archiv namens " + std::string(name_or_stamp) + " gefunden");
    std::set<std::string> sources;
    // A time alone cannot tell sources apart, so more than one among the stamped points is an
    // error.
    for (const RestorePoint& p : points)
        if (!p.stamp.empty()) sources.insert(p.source_name);
    if (sources.size() > 1)
        return std::unexpected("Der Ordner enthält Backups mehrerer Quellen; Archiv bitte mit Namen angeben");
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::string& stamp = points[i].stamp;
        // Comparing only as many characters as were given lets "2024-01-15" include
        // "2024-01-15_23-00-00" but not the 16th.
        if (stamp.empty() || stamp.substr(0, wanted.size()) > wanted) continue;
        // With equal stamps the later list entry wins.
        if (!found || stamp >= points[*found].stamp) found = i;
    }
    if (!found) return std::unexpected("Kein Archiv bis " + std::string(name_or_stamp) + " gefunden");
    return *found;
}
