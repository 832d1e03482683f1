// The window's glyph atlas: a main text font with fallbacks merged behind it, once at the
// body size and once at the heading size, both rasterised at the display scale. The symbols
// of the buttons and status texts come from fonts carried inside the program (the colour
// emoji among them), so they draw on every system. The atlas is built
// from fixed Unicode blocks; characters outside them that turn up later (a path with CJK
// names, say) are requested while drawing and added between two frames.
// All functions run on the GUI thread and act on the current ImGui context.
#pragma once

#include <string_view>

struct ImFont;

// Text sizes in points.
inline constexpr float kFontPoints = 16.0f;
inline constexpr float kHeadingPoints = 21.0f;

// Builds the atlas of the current context at the display scale. The first readable of the
// three system font files becomes the main font, else the platform's sans-serif face; with
// no font at all the toolkit's own font stays in force.
void install_fonts();

// The heading face, or nothing when install_fonts() has not built one (then headings are
// the body face enlarged).
ImFont* heading_font();

// Has the atlas built again at the display scale before the next frame.
void rescale_fonts();

// Notes the characters of a UTF-8 text that the atlas does not have yet.
void request_glyphs(std::string_view utf8);

// Rebuilds the atlas when characters were requested since the last build. Call before
// starting a frame; true means the renderer must upload the font texture again.
bool rebuild_fonts_if_needed();
