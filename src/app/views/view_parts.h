// Pieces drawn the same way in the main window and the secondary windows.
#pragma once

namespace view {

// Text in the heading face.
void heading(const char* text);
// The height of one line of it.
float heading_line_height();

// The label cell of a form row in a two-column table: a new row, the text lined up with
// the field beside it, and the cursor left in the field's column.
void grid_label(const char* text);

}  // namespace view
