// The About window: version, author, donation link, disclaimer and the feature list. Only
// the title and the feature list follow the language.
#include "app/views/fonts.h"
#include "app/views/secondary_window.h"
#include "app/views/secondary_windows.h"
#include "imgui.h"

namespace {

constexpr const char* kAuthor = OSTRIVO_AUTHOR;
constexpr const char* kDonationUrl = OSTRIVO_DONATION_URL;

// Text in the link colour that shows a hand and its address when hovered and is underlined
// then; true when clicked.
bool hyperlink(const char* text, const char* url) {
    const ImVec4 link(0.35f, 0.6f, 1.0f, 1.0f);
    const ImVec4 none(0.0f, 0.0f, 0.0f, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, link);
    ImGui::PushStyleColor(ImGuiCol_Header, none);
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, none);
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, none);
    const bool clicked = ImGui::Selectable(text, false, ImGuiSelectableFlags_None, ImGui::CalcTextSize(text));
    ImGui::PopStyleColor(4);
    if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y), max, ImGui::GetColorU32(link));
        ImGui::SetTooltip("%s", url);
    }
    return clicked;
}

}  // namespace

AboutRequests draw_about_window(const UiTexts& texts) {
    AboutRequests requests;
    const SecondaryWindow window({texts.about_title, "about_window", 300.0f, false, 0.0f});
    requests.close = window.closed();
    if (!window) return requests;

    ImGui::TextUnformatted("Version: " OSTRIVO_VERSION);
    ImGui::Separator();
    request_glyphs(kAuthor);
    ImGui::TextUnformatted(kAuthor);
    vertical_gap(4.0f);
    ImGui::TextUnformatted("Freiwillige Spenden / Donations:");
    if (hyperlink("PayPal", kDonationUrl)) requests.open_url = kDonationUrl;
    ImGui::Separator();
    ImGui::TextUnformatted("Haftungsausschluss / Disclaimer:");
    ImGui::TextUnformatted("As-is software. Use at your own risk.");
    ImGui::Separator();
    ImGui::TextUnformatted(texts.features_text);
    vertical_gap(10.0f);
    if (ImGui::Button("OK")) requests.close = true;
    return requests;
}
