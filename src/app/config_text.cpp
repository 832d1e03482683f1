/*
 * Turns the configuration's enum values into fixed words and supplies the default configuration.
 * Each overload casts its value to an int and passes it with its own table to one bounds-checked
 * lookup, so the order of a table's entries has to match the numeric values of its enum.
 */
#include "app/config.h"

#include <array>

namespace {

constexpr std::array<std::string_view, kLanguageCount> kLanguages = {
    "Arabic", "German", "English", "French", "Italian", "Russian", "Spanish", "Turkish"};
constexpr std::array<std::string_view, 3> kThemes = {"Light", "Dark", "System"};
constexpr std::array<std::string_view, 2> kUnits = {"Minutes", "Hours"};
constexpr std::array<std::string_view, 2> kModes = {"Full", "Incremental"};

template <std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& texts, int value) {
    // An out-of-range value can only come from a cast; give it a text that never parses.
    return value >= 0 && static_cast<std::size_t>(value) < N ? texts[static_cast<std::size_t>(value)] : "?";
}

}  // namespace

std::string_view config_text(Language value) { return pick(kLanguages, static_cast<int>(value)); }
std::string_view config_text(Theme value) { return pick(kThemes, static_cast<int>(value)); }
std::string_view config_text(IntervalUnit value) { return pick(kUnits, static_cast<int>(value)); }
std::string_view config_text(BackupMode value) { return pick(kModes, static_cast<int>(value)); }

// The default holds one default-constructed profile rather than an empty list.
ConfigFile default_config() { return ConfigFile{.backups = {BackupConfig{}}, .settings = AppSettings{}}; }
