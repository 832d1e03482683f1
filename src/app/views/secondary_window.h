// Pieces shared by the windows the header opens: their common frame, vertical gaps,
// headings, scroll areas that grow with their contents, and the split of multi-line texts.
#pragma once

#include <string_view>
#include <vector>

#include "app/views/view_parts.h"
#include "imgui.h"

struct SecondaryWindowFrame {
    const char* title = "";  // shown in the title bar
    // The window's identity, the same in every language.
    const char* id = "";
    float min_content_width = 0.0f;  // points
    // Resizable windows start at default_width with a height that follows their contents,
    // and take the user's size in both directions once dragged; the others fit their
    // contents in both directions.
    bool resizable = false;
    float default_width = 0.0f;  // points
};

// Begins a window centred on the main window and held there, not collapsible, with a
// close button in its title bar. The window ends when this goes out of scope.
class SecondaryWindow {
public:
    explicit SecondaryWindow(const SecondaryWindowFrame& frame);
    ~SecondaryWindow();
    SecondaryWindow(const SecondaryWindow&) = delete;
    SecondaryWindow& operator=(const SecondaryWindow&) = delete;

    // True when the contents are to be drawn in this frame.
    explicit operator bool() const { return visible_; }
    // True when the title-bar close button was pressed in this frame.
    bool closed() const { return !open_; }

private:
    bool open_ = true;
    bool visible_ = false;
};

// A vertical scroll area filling the available width, as tall as its contents up to
// max_points. The contents are measured while they are drawn, so the height follows them
// from the next frame on. The area ends when this goes out of scope.
class ScrollArea {
public:
    ScrollArea(const char* id, float max_points);

    explicit operator bool() const { return static_cast<bool>(child_); }

private:
    view::FittedChild child_;
};

// Vertical space of the given height in points.
void vertical_gap(float points);

using view::heading;

// The lines of a text: split at line feeds, a carriage return at a line's end dropped,
// empty lines kept; a final line feed adds no line.
std::vector<std::string_view> split_lines(std::string_view text);
