// Where the running program's file is, as the system reports it for this process.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

std::expected<std::filesystem::path, std::string> executable_path();
