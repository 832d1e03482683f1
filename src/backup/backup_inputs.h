// What a backup run is asked to do: the six settings of a profile that the run reads, as
// the window's worker, the command line and the tests hand them over.
#pragma once

#include <string>

#include "backup/backup_mode.h"

struct BackupInputs {
    std::string source_path;
    std::string destination_path;
    std::string destination_path_alt;  // used when destination_path is not there
    std::string exceptions;            // comma-separated patterns
    bool use_gitignore = true;
    BackupMode backup_mode = BackupMode::Full;
};
