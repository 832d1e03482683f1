// Header row: the product name on the left, the buttons of the secondary windows on the right.
#include <algorithm>
#include <array>

#include "app/views/main_window.h"
#include "imgui.h"

namespace {

struct HeaderButton {
    const char* label;
    Dialog dialog;
};

}  // namespace

void draw_header(PanelActions& actions) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Taken before anything is drawn: each later SetCursorPos in the row is computed from this
    // corner.
    const float row_x = ImGui::GetCursorPosX();
    const float row_y = ImGui::GetCursorPosY();

    const float heading_height = view::heading_line_height();
    const float button_height = ImGui::GetFrameHeight();
    // The taller of the two sets the row and the other is centred in it: with 30 and 24, the
    // buttons start 3 lower.
    const float row_height = std::max(heading_height, button_height);

    ImGui::SetCursorPos(ImVec2(row_x, row_y + (row_height - heading_height) / 2));
    view::heading("Ostrivo");

    // Laid out from the right edge: the first button stands rightmost.
    const std::array<HeaderButton, 4> window_buttons = {{
        {"?", Dialog::about},
        {"📖", Dialog::manual},
        {"⚙", Dialog::settings},
        {"↩ Wiederherstellen", Dialog::restore},
    }};
    float right = ImGui::GetContentRegionMax().x;
    // Moves right leftwards on each call, so call order is screen order: from 800, a button 30
    // wide starts at 770 and, with spacing 8, the next ends at 762.
    auto place = [&](const char* label) {
        const float width = ImGui::CalcTextSize(label, nullptr, true).x + 2 * style.FramePadding.x;
        right -= width;
        ImGui::SetCursorPos(ImVec2(right, row_y + (row_height - button_height) / 2));
        right -= style.ItemSpacing.x;
        return ImGui::Button(label);
    };
    for (const HeaderButton& button : window_buttons) {
        // Written only on a click; otherwise the caller's value stays.
        if (place(button.label)) actions.open_dialog = button.dialog;
    }

    // Below the taller item, since the last button alone would leave the cursor too high under a
    // taller heading.
    ImGui::SetCursorPos(ImVec2(row_x, row_y + row_height + style.ItemSpacing.y));
}
