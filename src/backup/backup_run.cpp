#include "backup/backup_run.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "archive/writer.h"
#include "backup/base_index.h"
#include "backup/metadata.h"
#include "backup/number_format.h"
#include "backup/run_files.h"
#include "backup/selection.h"
#include "backup/sidecar_chain.h"
#include "backup/source_walk.h"
#include "common/local_time.h"
#include "platform/atomic_write.h"
#include "platform/file_identity.h"
#include "platform/file_info.h"
#include "platform/output_file.h"
#include "platform/path_text.h"

namespace fs = std::filesystem;

namespace {

// The source folder's own name; empty for a root such as "/" or "C:\".
std::string source_name_of(const fs::path& source) {
    std::string name;
    for (const fs::path& part : source.relative_path()) {
        const auto& s = part.native();
        if (s.empty() || s == fs::path::string_type(1, '.')) continue;
        name = part == ".." ? std::string() : path_text(part);
    }
    return name;
}

// Entry name inside the archive: the path below the source, "/" between components.
std::string entry_name(const fs::path& source, const fs::path& file) {
    const fs::path relative = file.lexically_relative(source);
    std::string name;
    for (const fs::path& part : relative) {
        if (part.native().empty() || part == ".") continue;
        if (!name.empty()) name += '/';
        name += path_text(part);
    }
    // A source that names a single file packs that file under its own name.
    return name.empty() ? path_text(file.filename()) : name;
}

// A name that cannot go into the archive as it is: not text (two such names could become one
// and overwrite each other on restore), or holding "\\", which archives read as a separator.
std::optional<std::string> unstorable_name(NativeText name, const std::string& name_text) {
    if (!native_is_text(name)) return "the name is not valid UTF-8";
    if (name_text.find('\\') != std::string::npos) return "the name contains a backslash";
    return std::nullopt;
}

// The run's own files, and earlier archives and sidecars of this source name, when the
// destination lies inside the source: recognised by name and by the folder they are in,
// compared as places, whatever the spelling of the paths.
class OwnOutput {
public:
    OwnOutput(const fs::path& destination, std::string name_base) : name_base_(std::move(name_base)) {
        if (auto id = file_identity(destination)) destination_ = *id;
    }

    bool contains(const WalkPath& file, const std::string& name_text) {
        if (!destination_ || !is_run_file_name(name_text, name_base_)) return false;
        const fs::path folder = fs::path(file).parent_path();
        if (folder != last_folder_) {
            last_folder_ = folder;
            const auto id = file_identity(folder);
            last_is_destination_ = id && *id == *destination_;
        }
        return last_is_destination_;
    }

private:
    std::string name_base_;
    std::optional<FileIdentity> destination_;
    fs::path last_folder_;
    bool last_is_destination_ = false;
};

class ProgressMeter {
public:
    ProgressMeter(const ProgressCell& progress, std::uint64_t estimate) : progress_(progress), estimate_(estimate) {}

    void add(std::uint64_t bytes) {
        seen_ += bytes;
        if (estimate_ == 0) return;
        const float share = std::min(1.0f, static_cast<float>(seen_) / static_cast<float>(estimate_));
        if (share <= shown_) return;
        shown_ = share;
        progress_.update([&](float& value) { value = std::max(value, share); });
    }

private:
    const ProgressCell& progress_;
    std::uint64_t estimate_;
    std::uint64_t seen_ = 0;
    float shown_ = 0.0f;
};

std::string skipped_line(const fs::path& path, const std::string& error) {
    return "Warnung: " + path_text(path) + " übersprungen: " + error;
}

// false: a name that cannot go into the archive, with its warning kept for the log.
bool accept_name(const WalkPath& path, const std::string& name_text, std::vector<std::string>& warnings) {
    if (path.is_root()) return true;
    const auto why = unstorable_name(path.name(), name_text);
    if (!why) return true;
    warnings.push_back(skipped_line(path, *why));
    return false;
}

}  // namespace

BackupReport run_backup(const std::string& source_path, const std::string& destination_path,
                        const std::string& destination_path_alt, const std::string& exceptions,
                        bool use_gitignore, BackupMode backup_mode, const LogCell& logs,
                        const LastBackupCell& last_backup, const ProgressCell& progress) {
    BackupReport report;
    const fs::path source = path_from_text(source_path);

    std::error_code ec;
    if (!fs::exists(source, ec) || ec) {
        append_log(logs, "Fehler: Quellordner existiert nicht");
        return report;
    }

    const std::string source_name = source_name_of(source);
    const auto start = std::chrono::system_clock::now();

    fs::path destination = path_from_text(destination_path);
    fs::create_directories(destination, ec);
    if (ec) {
        append_log(logs, "Fehler beim primären Zielordner: " + ec.message());
        if (destination_path_alt.empty()) return report;
        append_log(logs, "Versuche alternativen Zielordner...");
        destination = path_from_text(destination_path_alt);
        fs::create_directories(destination, ec);
        if (ec) {
            append_log(logs, "Fehler beim alternativen Zielordner: " + ec.message());
            return report;
        }
    }

    const std::string kind_token = backup_mode == BackupMode::Incremental ? "INCR" : "FULL";
    const std::string name_base = run_name_base(source_name);
    const auto named = name_run_files(destination, name_base, kind_token, start);
    if (!named) {
        append_unstamped(logs, "Fehler beim Erstellen der Datei: " + named.error().message());
        return report;
    }
    const RunFiles& files = *named;

    std::optional<BackupMetadata> base;
    if (backup_mode == BackupMode::Incremental) base = find_chain_base(destination, source_name, logs);

    append_log(logs, "Scan wird vorbereitet... (Modus: " + kind_token + ")");
    const SelectionRules rules = make_selection_rules(source_path, exceptions, use_gitignore);

    // One walk gives the size estimate and the list of files to pack. Its warnings are shown
    // after the estimate, where a user reads about the files of the run.
    append_log(logs, "Berechne Größe...");
    // Native strings, not paths: a path also holds its parsed components, several times the
    // memory of its text, and sources may hold millions of files.
    std::vector<fs::path::string_type> file_list;
    std::vector<std::string> walk_warnings;
    std::uint64_t list_bytes = 0;  // of the files to pack, as the walk saw them: the writer's hint
    OwnOutput own_output(destination, name_base);
    const BaseIndex base_index(base ? std::move(base->files) : FileMap{});
    // The base's entries of the folder the walk is in, looked up when it moves on.
    std::optional<std::size_t> base_serial;
    const BaseIndex::Folder* base_folder = nullptr;
    const auto base_entry = [&](const WalkPath& path, const std::string& name_text) -> const FileMetadata* {
        if (path.is_root()) return base_index.find(relative_key(source, path));
        if (base_serial != path.folder_serial()) {
            base_serial = path.folder_serial();
            base_folder = base_index.folder(native_text(path.folder_below_root()));
        }
        return base_index.find(base_folder, name_text);
    };
    WalkCallbacks walk;
    walk.accept_path = [&](const WalkPath& path, const WalkEntry& entry) {
        const std::string name_text = path.is_root() ? path_text(fs::path(path).filename()) : native_text(path.name());
        if (entry.is_folder) return accept_name(path, name_text, walk_warnings);
        if (own_output.contains(path, name_text) || !accept_name(path, name_text, walk_warnings)) return false;
        // A file whose state cannot be read counts as changed.
        if (base && entry.info && !file_changed(*entry.info, base_entry(path, name_text))) return false;
        // The holes of a sparse file (a disk image) cost the coders next to nothing, and the
        // hint decides where the last chunks are shared out among them: it counts what the
        // file system keeps. (Where it compresses, that falls short; the chunks after the
        // hint's end are of the usual size, as for a file that grew.)
        if (entry.info) list_bytes += std::min(entry.info->size, entry.info->allocated.value_or(entry.info->size));
        return true;
    };
    walk.on_file = [&](const WalkPath& path) { file_list.push_back(path.native()); };
    walk.on_error = [&](const fs::path& path, const std::error_code& error) {
        // The source itself unreadable ends the walk; anything below it is skipped.
        if (path == source) return WalkStep::stop;
        walk_warnings.push_back(skipped_line(path, error.message()));
        return WalkStep::go_on;
    };
    const WalkResult walked = walk_source(rules, walk);
    const std::uint64_t size_estimate = walked.size_estimate;
    append_log(logs, "Gesamtgröße ca. " + format_mb(size_estimate) + " MB. Starte Komprimierung...");

    auto file = OutputFile::create_new(files.part);
    if (!file) {
        append_unstamped(logs, "Fehler beim Erstellen der Datei: " + file.error().message());
        return report;
    }
    auto writer = sevenz::ArchiveWriter::open(std::move(*file));
    if (!writer) {
        append_unstamped(logs, "Fehler beim Initialisieren des Writers: " + sevenz::error_text(writer.error()));
        return report;
    }

    for (const std::string& line : walk_warnings) append_log(logs, line);
    report.skipped += walk_warnings.size();
    std::optional<std::string> walk_error;
    if (walked.error) walk_error = walked.error->message();

    // Add phase: the writer pulls every file's data; progress follows the bytes read.
    sevenz::AddResult added;
    if (!walk_error) {
        ProgressMeter meter(progress, size_estimate);
        sevenz::AddCallbacks callbacks;
        callbacks.on_open_error = [&](std::size_t index, const std::error_code& error) {
            append_log(logs, skipped_line(file_list[index], error.message()));
            ++report.skipped;
            return sevenz::OpenFailure::skip;
        };
        callbacks.on_bytes_read = [&](std::uint64_t bytes) { meter.add(bytes); };
        const auto input_at = [&](std::size_t index) {
            fs::path path(file_list[index]);
            std::string name = entry_name(source, path);
            return sevenz::PackInput{std::move(path), std::move(name)};
        };
        added = writer->add_files(file_list.size(), input_at, callbacks, list_bytes);
        if (added.error) walk_error = sevenz::error_text(*added.error);
    }
    if (walk_error) append_unstamped(logs, "Fehler beim Hinzufügen von " + source_path + ": " + *walk_error);

    if (auto finished = writer->finish(); !finished) {
        append_unstamped(logs, "Fehler beim Finalisieren: " + sevenz::error_text(finished.error()));
        return report;
    }
    if (auto renamed = replace_file(files.part, files.archive); !renamed) {
        append_unstamped(logs, "Fehler beim Finalisieren: " + renamed.error().message());
        return report;
    }
    report.archive = files.archive;

    std::uint64_t bytes_added = 0;
    for (const auto& packed : added.packed) bytes_added += packed.bytes_read;
    std::error_code size_ec;
    const std::uint64_t archive_size = fs::file_size(files.archive, size_ec);
    const std::string ratio =
        bytes_added == 0 ? "0.0" : format_fixed(static_cast<double>(size_ec ? 0 : archive_size) * 100.0 / bytes_added, 1);
    const std::string figures = std::to_string(added.packed.size()) + " Dateien, " + format_mb(bytes_added) + " MB -> " +
                                format_mb(size_ec ? 0 : archive_size) + " MB (" + ratio + "%)";
    if (walk_error) {
        // Some files never reached the archive: the run must not look successful.
        append_log(logs, "Backup unvollständig! " + figures);
    } else {
        progress.set(1.0f);
        append_log(logs, "Backup erfolgreich! " + figures);
        last_backup.set(format_local_now("%d.%m.%Y %H:%M:%S"));
        report.succeeded = true;
    }

    // The sidecar lists exactly what the archive holds, as it was when it was packed. A
    // time the sidecar cannot hold leaves that file out of it alone: it counts as changed
    // next time, and the other files keep their base.
    BackupMetadata metadata;
    metadata.timestamp = format_local_now("%Y-%m-%d %H:%M:%S");
    metadata.backup_type = backup_mode;
    for (const auto& packed : added.packed) {
        const fs::path path(file_list[packed.index]);
        if (!sidecar_holds(packed.info.modified)) {
            append_log(logs, "Warnung: " + path_text(path) + " nicht in den Metadaten: Änderungszeit vor 1970 oder zu weit in der Zukunft");
            continue;
        }
        metadata.files.insert_or_assign(relative_key(source, path), FileMetadata{packed.bytes_read, packed.info.modified});
    }
    if (auto saved = save_metadata(metadata, files.sidecar); !saved)
        append_unstamped(logs, "Warnung: Metadaten konnten nicht gespeichert werden: " + saved.error());
    return report;
}
