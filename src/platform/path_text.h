// Paths as text for the user and for file formats: UTF-8, with anything that is not valid
// text replaced by U+FFFD; and back from UTF-8 text to a path.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

std::string path_text(const std::filesystem::path& path);

// True when the path converts to text without replacement.
bool path_is_text(const std::filesystem::path& path);

std::filesystem::path path_from_text(std::string_view utf8);

// The same for a path's native text, or one name of it, without making a path of it.
using NativeText = std::basic_string_view<std::filesystem::path::value_type>;
std::string native_text(NativeText native);
bool native_is_text(NativeText native);
