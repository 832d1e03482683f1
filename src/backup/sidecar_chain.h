// The base of an incremental run: what the backups since the last full one hold together.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "backup/metadata.h"

// The newest "*.json" entry of the folder decides, as for find_base_metadata. When it is a
// sidecar of this source name, the base is the state its chain records: that sidecar merged
// with the older sidecars of the same source name, newest first, back to and including the
// newest full one, each path taken from the newest sidecar that lists it. Older sidecars
// count only while their archive lies beside them; unreadable ones are passed over.
std::optional<BackupMetadata> find_chain_base(const std::filesystem::path& folder, const std::string& source_name,
                                              const LogCell& logs);
