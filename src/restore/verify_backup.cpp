/*
 * Checks archives by reading them back and comparing their file lists with the sidecars beside
 * them. A folder check lists the archives, verifies them one after another and goes on after a
 * damaged one, so the log covers the whole folder. For a single archive the decode comes first,
 * because the comparison needs the entry list it yields. The first mismatch ends the check of that
 * archive and becomes its error text.
 */
#include "restore/verify_backup.h"

#include <vector>

#include "archive/archive_check.h"
#include "backup/backup_files.h"
#include "backup/metadata.h"
#include "platform/path_text.h"
#include "restore/archive_list.h"

namespace fs = std::filesystem;

namespace {

// Does not follow links, so a symbolic link to a sidecar is not taken as one. On an error the
// status is not regular either, and the answer is false.
bool is_plain_file(const fs::path& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// The sidecars a run writes beside its archive, and the "{file name}.json" the archive
// list reads.
std::vector<fs::path> sidecars_of(const fs::path& archive) {
    // Appends to the whole name: "x.7z" gives "x.7z.json", while the names below start from the
    // stem "x".
    std::vector<fs::path> candidates{fs::path(archive) += ".json"};
    if (parse_backup_file_name(path_text(archive.filename()))) {
        const std::string stem = path_text(archive.stem());
        for (const char* kind : {".FULL.json", ".INCR.json"})
            candidates.push_back(archive.parent_path() / path_from_text(stem + kind));
    }
    std::vector<fs::path> found;
    for (const fs::path& candidate : candidates)
        if (is_plain_file(candidate)) found.push_back(candidate);
    return found;
}

// Compares in both directions: the first loop finds files the archive lacks or holds in another
// size, the second finds files the sidecar does not name. Equal counts alone would miss one file
// swapped for another.
std::expected<void, std::string> compare_with_sidecar(const FileMap& packed, const fs::path& sidecar) {
    const std::string name = path_text(sidecar.filename());
    const auto metadata = read_metadata(sidecar);
    if (!metadata) return std::unexpected("Metadaten " + name + " unlesbar: " + metadata.error());
    for (const auto& [key, file] : metadata->files) {
        const auto entry = packed.find(key);
        if (entry == packed.end()) return std::unexpected("Metadaten " + name + " nennen " + key + ", das Archiv enthält es nicht");
        if (entry->second.size != file.size)
            return std::unexpected("Größe von " + key + " weicht ab: Metadaten " + std::to_string(file.size) +
                                   " Bytes, Archiv " + std::to_string(entry->second.size) + " Bytes");
    }
    for (const auto& [key, _] : packed)
        if (!metadata->files.contains(key)) return std::unexpected("Archiv enthält " + key + ", die Metadaten " + name + " nennen es nicht");
    return {};
}

}  // namespace

std::string archive_sound_line(const fs::path& archive, std::uint64_t files) {
    return "Archiv in Ordnung: " + path_text(archive) + " (" + std::to_string(files) + " Dateien)";
}

std::expected<std::uint64_t, std::string> verify_archive(const fs::path& archive) {
    const auto entries = sevenz::check_archive(archive);
    if (!entries) return std::unexpected(sevenz::error_text(entries.error()));
    // Keyed by entry name like the sidecar's map. Folders are left out, and a name that occurs
    // twice counts once, with the size of its last entry.
    FileMap packed;
    for (const auto& entry : *entries)
        if (!entry.is_dir) packed.insert_or_assign(entry.name, FileMetadata{entry.size, {}});
    // An archive without a sidecar skips this loop and passes on its decode alone; with several,
    // all of them have to agree.
    for (const fs::path& sidecar : sidecars_of(archive))
        if (auto same = compare_with_sidecar(packed, sidecar); !same) return std::unexpected(same.error());
    return packed.size();
}

bool verify_backup_folder(const fs::path& folder, const LogCell& log, const SharedCell<float>& progress) {
    const auto archives = list_archives(folder);
    if (!archives) {
        append_log(log, "Fehler: " + archives.error());
        return false;
    }
    const std::size_t count = archives->size();
    append_log(log, std::to_string(count) + " Archive gefunden");
    std::size_t damaged = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path& archive = (*archives)[i];
        if (const auto files = verify_archive(archive)) {
            append_log(log, archive_sound_line(archive, *files));
        } else {
            append_log(log, "Fehler: " + path_text(archive) + ": " + files.error());
            ++damaged;
        }
        // A damaged archive advances the bar as well, so it ends at 1. With no archives the loop
        // does not run, and nothing is divided by zero.
        progress.set(static_cast<float>(i + 1) / static_cast<float>(count));
    }
    // An empty folder lands here too and is logged as a success with 0 archives.
    if (damaged == 0)
        append_log(log, "Überprüfung erfolgreich: " + std::to_string(count) + " Archive in Ordnung");
    else
        append_log(log, "Überprüfung fehlgeschlagen: " + std::to_string(damaged) + " von " + std::to_string(count) +
                            " Archiven fehlerhaft");
    return damaged == 0;
}
