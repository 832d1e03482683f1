// Build settings of our Dear ImGui library.
#pragma once

// Emoji of the status texts lie outside the 16-bit range.
#define IMGUI_USE_WCHAR32
// FreeType rasterises the glyphs, with colour glyph support for the emoji.
#define IMGUI_ENABLE_FREETYPE
// Item hooks for the UI tests; they do nothing unless a test switches them on.
#define IMGUI_ENABLE_TEST_ENGINE
#define IMGUI_DISABLE_OBSOLETE_FUNCTIONS
