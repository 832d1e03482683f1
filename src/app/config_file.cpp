#include "app/config.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

#include "platform/atomic_write.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSaveFailed = "Fehler beim Speichern der Konfiguration: ";

std::expected<std::string, std::string> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot open " + path.string());
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::unexpected("cannot read " + path.string());
    return bytes;
}

fs::path backup_path(const fs::path& path) {
    fs::path bak = path;
    bak += ".bak";
    return bak;
}

// A link named like the file is kept and its target replaced, as writing in place would;
// but only a regular file is replaced through a link, never a device or the like.
fs::path write_target(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) return path;
    const fs::path target = fs::canonical(path, ec);
    if (ec || !fs::is_regular_file(target, ec)) return path;
    return target;
}

}  // namespace

ConfigStore::ConfigStore(fs::path path, ApplyAutostart apply_autostart)
    : ConfigStore(std::move(path), std::move(apply_autostart), std::cerr) {}

ConfigStore::ConfigStore(fs::path path, ApplyAutostart apply_autostart, std::ostream& errors)
    : path_(std::move(path)), apply_autostart_(std::move(apply_autostart)), errors_(&errors) {}

void ConfigStore::set_apply_autostart(ApplyAutostart apply_autostart) { apply_autostart_ = std::move(apply_autostart); }

ConfigFile ConfigStore::load() {
    found_ = Found::nothing_to_keep;
    rejected_bytes_.clear();

    std::error_code ec;
    const fs::file_status status = fs::status(path_, ec);
    if (ec || !fs::exists(status)) return default_config();
    // A folder of that name cannot be lost by a save (the save fails on it), and anything
    // else that is not a regular file (a pipe, a device) has no content to read or keep.
    if (!fs::is_regular_file(status)) return default_config();

    auto bytes = read_bytes(path_);
    if (!bytes) {
        found_ = Found::unreadable_file;
        return default_config();
    }
    auto parsed = parse_config(*bytes);
    if (!parsed) {
        found_ = Found::rejected_bytes;
        rejected_bytes_ = std::move(*bytes);
        return default_config();
    }
    return std::move(*parsed);
}

std::expected<void, std::string> ConfigStore::keep_rejected_file() {
    const fs::path bak = backup_path(path_);
    if (found_ == Found::unreadable_file) {
        // It may have become readable since; a copy of the bytes is the gentler way.
        if (auto bytes = read_bytes(path_)) {
            found_ = Found::rejected_bytes;
            rejected_bytes_ = std::move(*bytes);
        } else {
            std::error_code ec;
            if (!fs::exists(fs::symlink_status(path_, ec))) return {};  // gone meanwhile
            if (auto moved = replace_file(path_, bak); !moved) return std::unexpected(moved.error().message());
            found_ = Found::nothing_to_keep;
            return {};
        }
    }
    if (found_ == Found::rejected_bytes) {
        if (auto written = write_file_atomically(bak, rejected_bytes_); !written)
            return std::unexpected(written.error().message());
    }
    return {};
}

bool ConfigStore::save_all(const std::vector<BackupConfig>& profiles, const AppSettings& settings) {
    const std::string text = serialize_config(ConfigFile{.backups = profiles, .settings = settings});
    const auto report = [this](std::string_view error) {
        *errors_ << kSaveFailed << error << '\n';
        errors_->flush();
        return false;
    };

    // Never replace a file that could not be loaded before its bytes are safe.
    if (found_ != Found::nothing_to_keep) {
        if (auto kept = keep_rejected_file(); !kept) return report(kept.error());
    }
    if (auto written = write_file_atomically(write_target(path_), text); !written)
        return report(written.error().message());
    found_ = Found::nothing_to_keep;
    rejected_bytes_.clear();

    if (apply_autostart_) {
        if (auto applied = apply_autostart_(settings.autostart); !applied) return report(applied.error());
    }
    return true;
}

ConfigStore& default_config_store() {
    static ConfigStore store;
    return store;
}

ConfigFile load_config() { return default_config_store().load(); }

void save_all(const std::vector<BackupConfig>& profiles, const AppSettings& settings) {
    default_config_store().save_all(profiles, settings);
}
