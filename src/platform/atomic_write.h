// Writing a file so that it is either all old or all new: the bytes go to a temporary file
// in the same folder, are flushed to disk, and replace the target in one rename.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& target,
                                                           std::string_view bytes);

// Flushes a file's data to the disk (the file is opened and closed for it).
std::expected<void, std::error_code> sync_file(const std::filesystem::path& path);

// Renames from to to, replacing an existing to.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& from,
                                                  const std::filesystem::path& to);
