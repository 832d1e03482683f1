// The names of a run's files in the destination folder: "{source name}_{stamp}.7z" (written
// as "….7z.part" until complete) and "{source name}_{stamp}.{kind}.json", the stamp being
// the local time "%Y-%m-%d_%H-%M-%S".
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

struct RunFiles {
    std::filesystem::path archive;  // final name
    std::filesystem::path part;     // written here, renamed to archive once complete
    std::filesystem::path sidecar;
};

// The source name as it goes into file names: cut (at a character boundary) so that the
// longest of the run's names stays within the 255 bytes file systems allow for a name.
std::string run_name_base(std::string_view source_name);

// Names free in the folder, for a run that started at `start`. The stamp never goes back
// behind the newest stamp of the same name base already in the folder (the clock may have
// been set back), and a stamp whose names are taken moves on by a second; nothing is ever
// overwritten. A name that cannot be checked is an error.
std::expected<RunFiles, std::error_code> name_run_files(const std::filesystem::path& folder, const std::string& name_base,
                                                        const std::string& kind_token,
                                                        std::chrono::system_clock::time_point start);

// Whether file_name is one of the names above (archive, part file or sidecar of either
// kind) for this name base, whatever the stamp.
bool is_run_file_name(std::string_view file_name, std::string_view name_base);
