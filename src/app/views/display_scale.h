// Sizes of the interface are given in points; the window's content scale (1.5 on a display
// at 144 DPI or at 150 % scaling) turns them into the pixels ImGui works in.
// GUI thread only.
#pragma once

// The scale in force; 1 until the window sets one.
float display_scale();

// Scales the style's paddings, spacings and roundings of the current context (if any) from
// their defaults, and has the fonts rasterised again at the new size before the next frame.
void set_display_scale(float scale);

// Points to pixels.
inline float pt(float points) { return points * display_scale(); }
