#include "platform/path_text.h"

#include "platform/win32/wide_text.h"

// File names are UTF-16 here; one that holds an unpaired surrogate is shown with U+FFFD.
std::string path_text(const std::filesystem::path& path) { return to_utf8(path.native()); }

bool path_is_text(const std::filesystem::path& path) { return is_valid_utf16(path.native()); }

std::filesystem::path path_from_text(std::string_view utf8) { return std::filesystem::path(to_utf16(utf8)); }

std::string native_text(NativeText native) { return to_utf8(native); }

bool native_is_text(NativeText native) { return is_valid_utf16(native); }
