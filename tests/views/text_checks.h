// Small text helpers shared by the view tests.
#pragma once

#include <string>
#include <vector>

// Code points of well-formed UTF-8 (the tests' own literals; no validation).
std::u32string decode_utf8(const std::string& utf8);

// True when every part occurs in text, each after the end of the one before.
bool appears_in_order(const std::string& text, const std::vector<std::string>& parts);

// Why this system's fonts cannot draw every character of the texts, or empty when they can.
// Windows without Segoe UI Emoji (Wine has no emoji font at all) lacks the emoji and many
// symbols; the Linux setup installs what is needed.
std::string missing_system_fonts();
