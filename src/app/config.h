// The persistent model: profiles and application settings, kept in config.json in the
// working directory.
#pragma once

#include <expected>
#include <functional>
#include <string>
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

    bool operator==(const BackupConfig&) const = default;
};

struct AppSettings {
    Language language = Language::German;
    bool autostart = false;
    Theme theme = Theme::System;

    bool operator==(const AppSettings&) const = default;
};

struct ConfigFile {
    std::vector<BackupConfig> backups;
    AppSettings settings;

    bool operator==(const ConfigFile&) const = default;
};
