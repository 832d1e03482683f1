// The persistent model: profiles and application settings, kept in config.json in the
// working directory.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backup/backup_mode.h"

enum class Language : int { Arabic = 0, German = 1, English = 2, French = 3, Italian = 4, Russian = 5, Spanish = 6, Turkish = 7 };
enum class Theme : int { Light = 0, Dark = 1, System = 2 };
enum class IntervalUnit : int { Minutes = 0, Hours = 1 };

inline constexpr int kLanguageCount = 8;

struct BackupConfig {
    std::string name = "Neues Backup";
    std::string source_path;
    std::string destination_path;
    std::string destination_path_alt;
    std::string exceptions;
    std::string interval_value = "0";
    IntervalUnit interval_unit = IntervalUnit::Minutes;
    bool use_gitignore = true;
    BackupMode backup_mode = BackupMode::Full;
    // Keeping the history healthy; written to the file only when set.
    bool verify_after_backup = false;
    std::uint64_t keep_backups = 0;  // full backups kept with their incrementals; 0 keeps all

    bool operator==(const BackupConfig&) const = default;
};

struct AppSettings {
    Language language = Language::German;
    bool autostart = false;
    Theme theme = Theme::System;
    // Background running and notifications: written to the file only when they differ
    // from these defaults, so a file without them reads and writes as before.
    bool keep_running = false;    // closing the window hides it while a profile is started
    bool notifications = true;    // desktop notifications on failures and recovery

    bool operator==(const AppSettings&) const = default;
};

struct ConfigFile {
    std::vector<BackupConfig> backups;
    AppSettings settings;

    bool operator==(const ConfigFile&) const = default;
};

// The first-run configuration: one profile "Neues Backup" (a default BackupConfig) and the
// default settings.
ConfigFile default_config();

// The enum values as the file spells them ("German", "Dark", "Hours", "Incremental").
std::string_view config_text(Language value);
std::string_view config_text(Theme value);
std::string_view config_text(IntervalUnit value);
std::string_view config_text(BackupMode value);

// Strict reading of config.json's text. Rejected: anything but UTF-8 JSON without a byte
// order mark, text after the root value, a declared key twice in one object, a value of
// the wrong JSON type, an enum text in another spelling, a missing `backups`, or a profile
// without `source_path` or `destination_path`. Keys no record declares are skipped at
// every level, whatever their value. The error text says why, for tests and diagnosis.
std::expected<ConfigFile, std::string> parse_config(std::string_view text);

// The file's exact layout: two spaces per level, `[]` for an empty list, plain UTF-8,
// JSON escapes for quotes, backslashes and control characters, no final line feed.
// Bytes that are not valid UTF-8 are written as U+FFFD so the file always reads back.
std::string serialize_config(const ConfigFile& config);

// Brings the start-with-OS registration in line with `autostart` after a save. An error
// means the step could not even begin; registration failures inside it are not reported.
using ApplyAutostart = std::function<std::expected<void, std::string>(bool autostart)>;

// Loads and saves one configuration file, and remembers between the two what a save must
// not silently destroy.
//
// load() never fails: a missing, unreadable or rejected file gives default_config(),
// silently, and the file is left untouched. When a file existed but could not be loaded,
// the store keeps its bytes, and the next save copies them to "<file>.bak" before it
// replaces the file (a file that still cannot be read is moved there instead), so
// hand-edited content is never lost unseen. If that copy fails, the save fails. A good or
// missing file leaves no .bak.
//
// save_all() serialises the profiles and settings and replaces the file atomically (a
// crash leaves the old or the new file, never a truncated one); a symbolic link named like
// the file is written through to its target. On failure it writes
// "Fehler beim Speichern der Konfiguration: {error}\n" to the error stream, writes nothing
// else and skips the autostart step. On success it calls the autostart hook (an empty
// hook does nothing); a hook error is reported with the same message. Returns whether the
// file was written and the hook, if any, succeeded.
//
// Used on the GUI thread only.
class ConfigStore {
public:
    explicit ConfigStore(std::filesystem::path path = "config.json", ApplyAutostart apply_autostart = {});
    ConfigStore(std::filesystem::path path, ApplyAutostart apply_autostart, std::ostream& errors);

    ConfigFile load();
    bool save_all(const std::vector<BackupConfig>& profiles, const AppSettings& settings);

    void set_apply_autostart(ApplyAutostart apply_autostart);
    const std::filesystem::path& path() const { return path_; }

private:
    // What load() found, as far as a later save must care.
    enum class Found { nothing_to_keep, rejected_bytes, unreadable_file };

    std::expected<void, std::string> keep_rejected_file();

    std::filesystem::path path_;
    ApplyAutostart apply_autostart_;
    std::ostream* errors_;
    Found found_ = Found::nothing_to_keep;
    std::string rejected_bytes_;
};

// The program's store: "config.json" in the working directory, errors to standard error.
// The app installs the autostart hook with set_apply_autostart().
ConfigStore& default_config_store();

// load() and save_all() of the program's store.
ConfigFile load_config();
void save_all(const std::vector<BackupConfig>& profiles, const AppSettings& settings);
