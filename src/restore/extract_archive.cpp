/*
 * Runs one extraction step of a restore: it logs the start, prepares the target folder, hands the
 * work to the given extractor and logs success only when that reports no error.
 */
#include "restore/extract_archive.h"

#include <system_error>

#include "platform/path_text.h"

std::expected<void, std::string> extract_archive(const std::filesystem::path& archive,
                                                 const std::filesystem::path& target, const LogCell& log,
                                                 const Extractor& extractor, sevenz::WrittenPaths& written,
                                                 const ExtractChoice& choice) {
    append_log(log, "Entpacke: " + path_text(archive));

    std::error_code ec;
    // A folder that already exists is no error, so several archives can go into one target.
    std::filesystem::create_directories(target, ec);
    if (ec) return std::unexpected(ec.message());

    if (auto done = extractor(archive, target, written, choice); !done) {
        return std::unexpected("Fehler beim Entpacken: " + sevenz::error_text(done.error()));
    }
    append_log(log, "Erfolgreich entpackt");
    return {};
}
