/*
 * Finds backups by their file names alone, without opening a file. One walk over the folder feeds
 * each regular file's name to the parser, and the two listings differ in what they gather from the
 * parsed names: one groups a source's files by stamp, the other collects the distinct source
 * names. An error while walking fails the whole listing, so a caller never takes a partial list
 * for a full one.
 */
#include "backup/backup_files.h"

#include <algorithm>
#include <map>

#include "platform/path_text.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kStampShape = "0000-00-00_00-00-00";

// A '0' in the shape accepts any digit and other characters must match exactly. Only the form is
// tested, so a month of 99 passes.
bool is_stamp(std::string_view text) {
    if (text.size() != kStampShape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kStampShape[i] == '0' ? !digit : text[i] != kStampShape[i]) return false;
    }
    return true;
}

// Regular files only: a folder or a link named like a backup is none of ours.
template <class Visit>
std::expected<void, std::error_code> for_each_backup_file(const fs::path& folder, Visit visit) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return std::unexpected(ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::unexpected(ec);
        // Kept apart from ec: an entry whose status cannot be read has another type than regular
        // and is passed over, without ending the walk.
        std::error_code status_ec;
        if (it->symlink_status(status_ec).type() != fs::file_type::regular) continue;
        const auto name = parse_backup_file_name(path_text(it->path().filename()));
        if (name) visit(*name, it->path());
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop before
    // the test inside it can run.
    if (ec) return std::unexpected(ec);
    return {};
}

}  // namespace

std::optional<BackupFileName> parse_backup_file_name(std::string_view file_name) {
    std::optional<BackupMode> sidecar_of;
    std::string_view stem = file_name;
    if (stem.ends_with(".7z")) {
        stem.remove_suffix(3);
    } else if (stem.ends_with(".FULL.json")) {
        stem.remove_suffix(10);
        sidecar_of = BackupMode::Full;
    } else if (stem.ends_with(".INCR.json")) {
        stem.remove_suffix(10);
        sidecar_of = BackupMode::Incremental;
    } else {
        return std::nullopt;
    }
    // "_" and the stamp end the stem; whatever comes before is the source name, empty too.
    if (stem.size() < kStampShape.size() + 1) return std::nullopt;
    // Cut from the end by fixed length, so the source name may itself hold underscores:
    // "a_b_0000-00-00_00-00-00.7z" gives the source "a_b".
    const std::string_view stamp = stem.substr(stem.size() - kStampShape.size());
    const std::string_view rest = stem.substr(0, stem.size() - kStampShape.size());
    if (!is_stamp(stamp) || !rest.ends_with('_')) return std::nullopt;
    return BackupFileName{std::string(rest.substr(0, rest.size() - 1)), std::string(stamp), sidecar_of};
}

std::expected<std::vector<StoredBackup>, std::error_code> list_stored_backups(const fs::path& folder,
                                                                              const std::string& source_name) {
    // The stamp's fields have fixed width and run from year to second, so the map's text order is
    // also time order and the result comes out oldest first.
    std::map<std::string, StoredBackup> by_stamp;
    std::map<std::string, bool> says_full;
    auto listed = for_each_backup_file(folder, [&](const BackupFileName& name, const fs::path& path) {
        if (name.source_name != source_name) return;
        // Created by whichever file of the stamp is met first, as directory order is unspecified.
        // A sidecar alone therefore still yields an entry, with no archive set.
        StoredBackup& backup = by_stamp[name.stamp];
        backup.stamp = name.stamp;
        if (!name.sidecar_of) {
            backup.archive = path;
            return;
        }
        backup.sidecars.push_back(path);
        if (name.sidecar_of == BackupMode::Full) says_full[name.stamp] = true;
    });
    if (!listed) return std::unexpected(listed.error());
    std::vector<StoredBackup> out;
    out.reserve(by_stamp.size());
    for (auto& [stamp, backup] : by_stamp) {
        std::sort(backup.sidecars.begin(), backup.sidecars.end());
        // A full sidecar without its archive restores nothing, so it starts no chain.
        backup.full = says_full[stamp] && backup.archive.has_value();
        out.push_back(std::move(backup));
    }
    return out;
}

std::expected<std::vector<std::string>, std::error_code> stored_source_names(const fs::path& folder) {
    std::vector<std::string> names;
    auto listed = for_each_backup_file(folder, [&](const BackupFileName& name, const fs::path&) {
        names.push_back(name.source_name);
    });
    if (!listed) return std::unexpected(listed.error());
    // Sorted first because std::unique removes only neighbouring duplicates, and a source has a
    // name here for each of its files.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}
