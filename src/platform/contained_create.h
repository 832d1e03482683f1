// Creating folders and files strictly inside a root folder, for extraction of untrusted
// names: no symbolic link below the root is ever followed (one there fails with
// errc::too_many_symbolic_link_levels), and an existing non-folder in the way fails too.
// The root itself may be a link; the caller chose it.
#pragma once

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "platform/output_file.h"

// Creates root/parts[0]/parts[1]/... as folders where missing. parts are single names
// (no separators, no "." or "..").
std::expected<void, std::error_code> create_folders_inside(const std::filesystem::path& root,
                                                           std::span<const std::string> parts);

// Creates (or truncates) the file root/folders.../name, creating missing folders on the way.
std::expected<OutputFile, std::error_code> create_file_inside(const std::filesystem::path& root,
                                                              std::span<const std::string> folders,
                                                              const std::string& name);
