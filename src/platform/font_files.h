// The system's font files for the window's glyph atlas. Linked only into the window program.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

struct FontFile {
    std::filesystem::path path;
    int index = 0;  // face within a collection file
};

// Outline fonts, best first: the system's sans-serif face, then faces that add glyphs for
// code points it lacks, until all are covered or the system has nothing more to offer.
std::vector<FontFile> text_font_files(std::span<const char32_t> code_points);

// A font with colour emoji, if the system has one.
std::optional<FontFile> color_emoji_font_file();
