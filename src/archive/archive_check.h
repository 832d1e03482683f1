// Reading an archive back the way an extraction would, without writing anything.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/reader.h"

namespace sevenz {

// Decodes every block (on several threads where the stream allows it) and checks each
// file's CRC, each block's CRC and length, and that every name and kind is one
// extract_all accepts. The entries (deletions left out) on success; errors are those
// of extract_all.
std::expected<std::vector<EntryInfo>, ArchiveError> check_archive(const std::filesystem::path& archive,
                                                                  const ExtractOptions& options = {});

}  // namespace sevenz
