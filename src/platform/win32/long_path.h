// Paths for the wide-character file APIs: absolute, in backslash form, and with the
// "\\?\" prefix once they are long enough to hit the MAX_PATH limit of the plain form.
#pragma once

#include <filesystem>
#include <string>

std::wstring long_path(const std::filesystem::path& path);
