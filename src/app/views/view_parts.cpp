// Small pieces shared by the sections of the main window.
#include <algorithm>
#include <string>
#include <vector>

#include "app/views/display_scale.h"
#include "app/views/fonts.h"
#include "app/views/main_window.h"
#include "imgui.h"
#include "imgui_internal.h"

namespace view {

namespace {

constexpr float kFrameRounding = 4.0f;
constexpr float kFrameMargin = 8.0f;

// Ids of the open group frames, under which each keeps its height of the last frame.
std::vector<ImGuiID>& open_frames() {
    static std::vector<ImGuiID> frames;
    return frames;
}

}  // namespace

// Without the heading face (tests on the toolkit's font) the body face is enlarged instead.
class HeadingFont {
public:
    HeadingFont() : font_(heading_font()) {
        if (font_ != nullptr) {
            ImGui::PushFont(font_);
        } else {
            ImGui::SetWindowFontScale(kHeadingPoints / kFontPoints);
        }
    }
    ~HeadingFont() {
        if (font_ != nullptr) {
            ImGui::PopFont();
        } else {
            ImGui::SetWindowFontScale(1.0f);
        }
    }
    HeadingFont(const HeadingFont&) = delete;
    HeadingFont& operator=(const HeadingFont&) = delete;

private:
    ImFont* font_;
};

void heading(const char* text) {
    const HeadingFont font;
    ImGui::TextUnformatted(text);
}

float heading_line_height() {
    const HeadingFont font;
    return ImGui::GetTextLineHeight();
}

void grid_label(const char* text) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::TableNextColumn();
}

// The toolkit's child windows cannot size themselves to their content here, so each frame
// takes the height its content had in the previous frame.
void begin_group_frame(const char* id_text) {
    const ImGuiID id = ImGui::GetID(id_text);
    const float height = ImGui::GetStateStorage()->GetFloat(id, 0.0f);
    open_frames().push_back(id);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, pt(kFrameRounding));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pt(kFrameMargin), pt(kFrameMargin)));
    // Height 0 would fill the rest of the area: the first frame takes one line instead.
    const float first_guess = ImGui::GetFrameHeightWithSpacing() + 2 * pt(kFrameMargin);
    ImGui::BeginChild(id, ImVec2(0.0f, height > 0.0f ? height : first_guess), true,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
}

void end_group_frame() {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float content = ImGui::GetCursorPosY() - style.ItemSpacing.y + style.WindowPadding.y;
    ImGui::EndChild();
    ImGui::PopStyleVar(2);
    ImGui::GetStateStorage()->SetFloat(open_frames().back(), content);
    open_frames().pop_back();
}

std::string label_with_id(std::string_view text, std::string_view id_suffix) {
    std::string label;
    label.reserve(text.size() + id_suffix.size() + 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        label += text[i];
        // A zero-width space between two '#' keeps the toolkit from reading them as the
        // start of an id, without changing what is shown.
        if (text[i] == '#' && i + 1 < text.size() && text[i + 1] == '#') label += "\u200B";
    }
    label += "##";
    label += id_suffix;
    return label;
}

std::string tab_title(const BackupConfig& config, std::size_t index) {
    return config.name.empty() ? "Backup " + std::to_string(index + 1) : config.name;
}

void report_last_item(const char* label) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    IMGUI_TEST_ENGINE_ITEM_INFO(g.LastItemData.ID, label, g.LastItemData.StatusFlags);
    (void)g;
}

}  // namespace view
