// Small pieces shared by the sections of the main window.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "app/views/display_scale.h"
#include "app/views/fonts.h"
#include "app/views/main_window.h"
#include "imgui.h"
#include "imgui_internal.h"

namespace view {

namespace {

constexpr float kFrameRounding = 4.0f;
constexpr float kFrameMargin = 8.0f;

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

std::optional<float> FittedChild::last_height(const char* id) {
    // Heights are stored as zero or more: a negative answer means none was stored.
    const float height = ImGui::GetStateStorage()->GetFloat(ImGui::GetID(id), -1.0f);
    if (height < 0.0f) return std::nullopt;
    return height;
}

FittedChild::FittedChild(const char* id, float height, bool border, ImGuiWindowFlags flags)
    : storage_(ImGui::GetStateStorage()), key_(ImGui::GetID(id)) {
    visible_ = ImGui::BeginChild(id, ImVec2(0.0f, height), border, flags);
}

FittedChild::~FittedChild() {
    // The cursor stands one item spacing below the last item; below it the child has the
    // padding it has above (none without a border).
    const float padding = ImGui::GetCurrentWindow()->WindowPadding.y;
    const float height = std::max(0.0f, ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + padding);
    ImGui::EndChild();
    if (visible_) storage_->SetFloat(key_, height);
}

void group_frame(const char* id_text, const std::function<void()>& draw) {
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, pt(kFrameRounding));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pt(kFrameMargin), pt(kFrameMargin)));
    {
        // Height 0 would fill the rest of the area: the first frame takes one line instead.
        const float first_guess = ImGui::GetFrameHeightWithSpacing() + 2 * pt(kFrameMargin);
        const FittedChild frame(id_text, FittedChild::last_height(id_text).value_or(first_guess), true,
                                ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
        draw();
    }
    ImGui::PopStyleVar(2);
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
