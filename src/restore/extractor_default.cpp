#include "archive/reader.h"
#include "restore/extract_archive.h"

Extractor default_extractor() {
    return [](const std::filesystem::path& archive, const std::filesystem::path& target,
              sevenz::WrittenPaths& written) {
        return sevenz::extract_all(archive, target, {.written = &written});
    };
}
