// Pieces drawn the same way in the main window and the secondary windows.
#pragma once

#include <optional>

#include "imgui.h"

namespace view {

// Text in the heading face.
void heading(const char* text);
// The height of one line of it.
float heading_line_height();

// The label cell of a form row in a two-column table: a new row, the text lined up with
// the field beside it, and the cursor left in the field's column.
void grid_label(const char* text);

// A child region sized from what its contents measured when they were last drawn, since
// the toolkit's children cannot size themselves to their contents. The contents are
// measured while they are drawn, and only then: a child scrolled out of sight keeps the
// height it had. The child ends when this goes out of scope.
class FittedChild {
public:
    // The height the contents of the child `id` of the current window had when last drawn,
    // or nothing before they were drawn once.
    static std::optional<float> last_height(const char* id);

    FittedChild(const char* id, float height, bool border = false, ImGuiWindowFlags flags = 0);
    ~FittedChild();
    FittedChild(const FittedChild&) = delete;
    FittedChild& operator=(const FittedChild&) = delete;

    // True when the contents are to be drawn in this frame.
    explicit operator bool() const { return visible_; }

private:
    ImGuiStorage* storage_;  // the parent window's
    ImGuiID key_;
    bool visible_ = false;
};

}  // namespace view
