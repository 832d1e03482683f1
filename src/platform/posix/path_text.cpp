/*
 * Converts between paths and text: text made from a path goes through sanitize_utf8, while
 * path_from_text keeps its bytes as given, so only valid names are sure to survive a round trip.
 */
#include "platform/path_text.h"

#include "common/utf8.h"

// File names are bytes here; by convention they hold UTF-8.
std::string path_text(const std::filesystem::path& path) { return sanitize_utf8(path.native()); }

bool path_is_text(const std::filesystem::path& path) { return is_valid_utf8(path.native()); }

std::filesystem::path path_from_text(std::string_view utf8) { return std::filesystem::path(std::string(utf8)); }

std::string native_text(NativeText native) { return sanitize_utf8(native); }

bool native_is_text(NativeText native) { return is_valid_utf8(native); }
