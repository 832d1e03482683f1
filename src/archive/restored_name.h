// The name a restore that keeps existing files gives to the restored copy.
#pragma once

#include <string>
#include <string_view>

namespace sevenz {

// "report.docx" → "report (restored).docx", then "report (restored 2).docx" for round 2
// and so on. A leading dot starts no extension: ".bashrc" → ".bashrc (restored)".
std::string restored_name(std::string_view name, unsigned round = 1);

}  // namespace sevenz

#include <filesystem>
#include <span>
#include <vector>

#include "archive/written_paths.h"

namespace sevenz {

// The path an entry is written to when existing files are kept: its own while nothing is
// there or this restore put it there, else the first free "(restored)" name beside it.
std::vector<std::string> keep_existing_parts(const std::filesystem::path& target, std::span<const std::string> parts,
                                             const WrittenPaths& written);

}  // namespace sevenz
