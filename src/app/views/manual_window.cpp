// The Manual window: the quick guide, one label per line, in a scroll area.
#include <string_view>

#include "app/views/secondary_window.h"
#include "app/views/secondary_windows.h"
#include "imgui.h"

ManualRequests draw_manual_window(const UiTexts& texts) {
    ManualRequests requests;
    const SecondaryWindow window({texts.manual_title, "manual_window", 450.0f, true, 500.0f});
    requests.close = window.closed();
    if (!window) return requests;

    if (const ScrollArea scroll("quick_guide", 500.0f); scroll) {
        // Long lines wrap at the window's width rather than run out of sight.
        ImGui::PushTextWrapPos(0.0f);
        for (std::string_view line : split_lines(texts.quick_guide_text))
            ImGui::TextUnformatted(line.data(), line.data() + line.size());
        ImGui::PopTextWrapPos();
    }
    vertical_gap(10.0f);
    if (ImGui::Button("OK")) requests.close = true;
    return requests;
}
