/*
 * Binds the Extractor interface to the 7z reader by passing each call's choices on as reader
 * options.
 */
#include "archive/reader.h"
#include "restore/extract_archive.h"

Extractor default_extractor() {
    return [](const std::filesystem::path& archive, const std::filesystem::path& target,
              sevenz::WrittenPaths& written, const ExtractChoice& choice) {
        // written goes in by address, so the reader works on the caller's own record, not a copy.
        return sevenz::extract_all(archive, target,
                                   {.written = &written,
                                    .select = choice.select,
                                    .keep_existing = choice.keep_existing,
                                    .on_progress = choice.on_progress});
    };
}
