// UTF-8 checks and repair for names and texts that come from the file system or files.
#pragma once

#include <string>
#include <string_view>

bool is_valid_utf8(std::string_view bytes);

// Replaces every maximal invalid sequence by U+FFFD; valid text comes back unchanged.
std::string sanitize_utf8(std::string_view bytes);
