// The window's glyph atlas: a main text font with fallbacks merged behind it, and the colour
// emoji of the interface texts drawn from the system's colour emoji font. The atlas is built
// from fixed Unicode blocks; characters outside them that turn up later (a path with CJK
// names, say) are requested while drawing and added between two frames.
// All functions run on the GUI thread and act on the current ImGui context.
#pragma once

#include <string_view>

inline constexpr float kFontPixelSize = 16.0f;

// Builds the atlas of the current context. The first readable of the three system font files
// becomes the main font, else the platform's sans-serif face; with no font at all the
// toolkit's own font stays in force.
void install_fonts(float pixel_size = kFontPixelSize);

// Notes the characters of a UTF-8 text that the atlas does not have yet.
void request_glyphs(std::string_view utf8);

// Rebuilds the atlas when characters were requested since the last build. Call before
// starting a frame; true means the renderer must upload the font texture again.
bool rebuild_fonts_if_needed();
