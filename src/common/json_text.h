// JSON string literals for the hand-written writers, whose output is fixed to the byte.
#pragma once

#include <string>
#include <string_view>

// Appends `text` as a quoted JSON string: quote, backslash and the short control escapes by
// name, other control bytes as \u00xx in lower-case hex; every other byte is copied as is.
void append_json_string(std::string& out, std::string_view text);
