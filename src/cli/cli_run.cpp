/*
 * Runs profiles from the configuration one after another and returns the worst outcome. The
 * profiles are read first, then every requested name is checked, and only then does the first
 * backup start. Each profile has its own log, progress and report, so nothing carries over between
 * runs but the combined exit status.
 */
#include <algorithm>
#include <cstdio>
#include <expected>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "app/backup_upkeep.h"
#include "app/backup_worker.h"
#include "app/config.h"
#include "backup/backup_run.h"
#include "cli/commands.h"
#include "cli/log_follower.h"
#include "platform/path_text.h"

namespace {

// A failed run outweighs one that skipped entries, which outweighs a clean one.
int worse(int a, int b) {
    // The status numbers are not in order of severity: failed is 1 and skipped is 3, so a plain
    // maximum would be wrong. worse(3, 1) compares ranks 1 and 2 and gives 1.
    const auto rank = [](int status) { return status == kExitFailed ? 2 : status == kExitSkipped ? 1 : 0; };
    return rank(a) >= rank(b) ? a : b;
}

int run_profile(const BackupConfig& config) {
    std::printf("== %s\n", config.name.c_str());
    // Puts the heading out before a progress bar can appear on stderr.
    std::fflush(stdout);
    LogCell logs;
    if (config.source_path.empty() || config.destination_path.empty()) {
        add_log(logs, kBackupPathsMissingText);
        // No job is followed on this path, so the line has to be printed here.
        std::printf("%s\n", logs.get().back().c_str());
        return kExitFailed;
    }
    LastBackupCell last_backup;
    ProgressCell progress(0.0f);
    BackupReport report;
    const BackupUpkeep upkeep{.verify_after_backup = config.verify_after_backup, .keep_backups = config.keep_backups};
    follow_job(logs, progress, [&] {
        report = run_backup_with_upkeep(backup_inputs(config), upkeep, logs, last_backup, progress);
    });
    if (!report.succeeded) return kExitFailed;
    return report.skipped > 0 ? kExitSkipped : kExitOk;
}

// The profiles to run. A missing file gives the built-in profiles, as for the window; a file
// that is there but cannot be read or understood is an error: running other profiles than
// the user wrote would back up the wrong folders, or none.
std::expected<ConfigFile, std::string> read_profiles() {
    const std::filesystem::path& path = default_config_store().path();
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Must come before the test of ec, because a missing path may set ec as well.
    if (status.type() == std::filesystem::file_type::not_found) return load_config();
    if (ec) return std::unexpected(ec.message());
    // Tested before opening, since on some platforms a folder can be opened as a stream.
    if (!std::filesystem::is_regular_file(status)) return std::unexpected(std::string("not a regular file"));
    std::string bytes;
    // The iterators read the stream buffer directly, so an exception from it arrives here instead
    // of becoming a stream state; running out of memory is caught too.
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) return std::unexpected(std::string("cannot open the file"));
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) return std::unexpected(std::string("cannot read the file"));
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    return parse_config(bytes);
}

}  // namespace

int cli_run(const Args& names) {
    const auto profiles = read_profiles();
    if (!profiles) {
        std::fprintf(stderr, "ostrivo-cli run: %s: %s\n", path_text(default_config_store().path()).c_str(),
                     profiles.error().c_str());
        return kExitFailed;
    }
    const ConfigFile& config = *profiles;
    // All names are checked before anything runs, so one mistyped name starts no backup at all.
    for (const auto& name : names) {
        const bool known = std::any_of(config.backups.begin(), config.backups.end(),
                                       [&](const BackupConfig& profile) { return profile.name == name; });
        if (!known) {
            std::fprintf(stderr, "ostrivo-cli run: no profile named '%s' in config.json\n", name.c_str());
            return kExitUsage;
        }
    }
    int status = kExitOk;
    for (const auto& profile : config.backups) {
        // Configuration order decides, not argument order: "run B A" runs A first if it is listed
        // first. A name given twice runs its profile once.
        if (!names.empty() && std::find(names.begin(), names.end(), profile.name) == names.end()) continue;
        // A failed profile does not stop the ones after it.
        status = worse(status, run_profile(profile));
    }
    return status;
}
