// The sidecar in exactly the layout save_metadata writes, read without a general JSON
// parser; nothing when the text differs from that layout in any way.
#pragma once

#include <optional>
#include <string_view>

#include "backup/metadata.h"

std::optional<BackupMetadata> parse_metadata_layout(std::string_view text);
