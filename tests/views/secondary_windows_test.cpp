/*
 * Checks the about, manual, settings and restore windows by drawing them in a UI harness, and
 * `split_lines` on its own. One table-driven test holds all four windows to the same rules for
 * centring, resizing and closing; the others look at each window's texts and the requests it
 * returns. The draw functions report wishes such as close, save or open a link, and the tests'
 * draw lambdas count or collect them. Settings are different: the controls write to `AppSettings`
 * at once, and OK merely asks for saving.
 */
#include "app/views/secondary_windows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "app/views/secondary_window.h"
#include "text_checks.h"
#include "ui_harness.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// The order matters: the settings test expects the language list to show its entries in exactly
// this sequence.
constexpr Language kLanguages[] = {Language::Arabic,  Language::German,  Language::English, Language::French,
                                   Language::Italian, Language::Russian, Language::Spanish, Language::Turkish};

// Blank lines leave no text to search for, so they are dropped before the lines are looked up in
// the rendered text. The views are copied into strings.
std::vector<std::string> non_empty_lines(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view line : split_lines(text))
        if (!line.empty()) out.emplace_back(line);
    return out;
}

void frames(UiHarness& ui, const UiHarness::Draw& draw, int n = 3) {
    for (int i = 0; i < n; ++i) ui.frame(draw);
}

// Holds the left button at `from`, moves to `to` over a few frames and lets go.
void drag(UiHarness& ui, ImVec2 from, ImVec2 to, const UiHarness::Draw& draw) {
    ImGuiIO& io = ImGui::GetIO();
    // One frame with the button still up lets Dear ImGui find out what lies under the pointer
    // before the press.
    io.MousePos = from;
    ui.frame(draw);
    // The press gets a frame of its own at `from`; otherwise the drag would begin somewhere along
    // the way.
    io.MouseDown[0] = true;
    ui.frame(draw);
    for (int step = 1; step <= 4; ++step) {
        // Moves by quarters of the distance: from x = 100 to x = 0 the pointer passes 75, 50 and
        // 25 and ends exactly on 0.
        io.MousePos = ImVec2(from.x + (to.x - from.x) * step / 4.0f, from.y + (to.y - from.y) * step / 4.0f);
        ui.frame(draw);
    }
    // The release is drawn too, so the next action starts with no drag in progress.
    io.MouseDown[0] = false;
    ui.frame(draw);
}

ImGuiWindow* window_named(const char* name) { return ImGui::FindWindowByName(name); }

// Computes the middle of the close cross from the style, as the title bar gives it no label to
// search for. With the window at x = 100, 600 wide, a frame padding of 4 and a font size of 13, x
// is 100 + 600 - 4 - 6.5 = 689.5.
ImVec2 close_button_center(const ImGuiWindow& window) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float size = ImGui::GetFontSize();
    return ImVec2(window.Pos.x + window.Size.x - style.FramePadding.x - size / 2.0f,
                  window.Pos.y + style.FramePadding.y + size / 2.0f);
}

TEST(SecondaryWindows, ShareTheirFrameAndCloseThroughTheTitleBarOrTheirButton) {
    const UiTexts texts = ui_texts(Language::German);
    ViewServices services;
    services.pick_folder = [] { return std::nullopt; };
    services.open_url = [](std::string_view) {};
    AppSettings settings;
    RestoreState restore;

    struct Case {
        const char* name;
        const char* title;
        bool resizable;
        float min_content_width;
        float default_width;
        const char* close_button;
        std::function<bool()> draw;  // true when closing was asked for
    };
    // A default width of 0 goes with the windows that cannot be resized; for them just the minimum
    // is checked. The restore dialog's title and button are given as German literals, while the
    // other titles come from `texts`.
    const std::vector<Case> cases = {
        {"###about_window", texts.about_title, false, 300, 0, "OK", [&] { return draw_about_window(texts).close; }},
        {"###manual_window", texts.manual_title, true, 450, 500, "OK", [&] { return draw_manual_window(texts).close; }},
        {"###settings_window", texts.settings_title, false, 300, 0, "OK",
         [&] { return draw_settings_window(settings, texts).close; }},
        {"###restore_dialog", "Backup Wiederherstellen", true, 500, 600, "Schließen",
         [&] { return draw_restore_dialog(restore, services).close; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness per case, so position and size left by one window cannot affect the next.
        UiHarness ui;
        bool open = true;
        int closes = 0;
        // Drawn while open and closed when asked, as the frame routine does.
        const UiHarness::Draw draw = [&] {
            // `open` is tested first, so a closed window is not drawn at all and can raise no
            // second request.
            if (open && c.draw()) {
                ++closes;
                open = false;
            }
        };
        frames(ui, draw, 5);  // scroll areas and window heights settle
        // Dear ImGui keeps its window objects after they stop being drawn, so this pointer still
        // serves to read `Active` once the window is closed.
        ImGuiWindow* window = window_named(c.name);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->Active);
        EXPECT_TRUE(ui.shows(c.title));
        EXPECT_TRUE(window->Flags & ImGuiWindowFlags_NoCollapse);
        EXPECT_EQ((window->Flags & ImGuiWindowFlags_NoResize) != 0, !c.resizable);
        // Reads position and size afresh on each call, since both change during the drags. The
        // expected 400, 300 is the middle of an 800 by 600 area.
        const auto centre = [&] { return ImVec2(window->Pos.x + window->Size.x / 2, window->Pos.y + window->Size.y / 2); };
        EXPECT_NEAR(centre().x, 400.0f, 1.0f);
        EXPECT_NEAR(centre().y, 300.0f, 1.0f);
        // `Size` includes the padding on both sides, which is taken off before comparing. With a
        // padding of 8, the manual's 500 leave 484 for the content, above its minimum of 450.
        EXPECT_GE(window->Size.x - 2 * ImGui::GetStyle().WindowPadding.x, c.min_content_width);
        if (c.resizable) {
            EXPECT_EQ(window->Size.x, c.default_width);
        }
        // A copy, as `window->Size` itself changes with the resize below.
        const ImVec2 size = window->Size;

        // Dragging the title bar does not move it.
        drag(ui, ImVec2(window->Pos.x + 30, window->Pos.y + 5), ImVec2(window->Pos.x - 70, window->Pos.y + 105), draw);
        EXPECT_NEAR(centre().x, 400.0f, 1.0f);
        EXPECT_NEAR(centre().y, 300.0f, 1.0f);

        // Dragging the lower right corner resizes only the resizable ones, in both directions,
        // and the height dragged to stays.
        drag(ui, ImVec2(window->Pos.x + window->Size.x - 3, window->Pos.y + window->Size.y - 3),
             ImVec2(window->Pos.x + window->Size.x + 37, window->Pos.y + window->Size.y + 40), draw);
        // Some frames to settle before measuring.
        frames(ui, draw);
        if (c.resizable) {
            // Only lower bounds, not an exact gain: the corner is pulled 40 points right and 43
            // down while the window has to stay centred.
            EXPECT_GT(window->Size.x, size.x);
            EXPECT_GT(window->Size.y, size.y + 20.0f);
        } else {
            EXPECT_EQ(window->Size.x, size.x);
            EXPECT_EQ(window->Size.y, size.y);
        }
        // Centred again after the resize: a bigger window grows around the middle instead of away
        // from its upper left corner.
        EXPECT_NEAR(centre().x, 400.0f, 1.0f);
        EXPECT_NEAR(centre().y, 300.0f, 1.0f);
        // None of the drags may count as a click that closes.
        EXPECT_TRUE(open);

        ui.click(c.close_button, draw);
        EXPECT_EQ(closes, 1);
        // A window turns inactive in the first frame that no longer draws it, so one more frame is
        // needed after the click.
        frames(ui, draw, 1);
        EXPECT_FALSE(window->Active);

        // Opened a second time to try the other way of closing, through the title bar.
        open = true;
        frames(ui, draw);
        ASSERT_TRUE(window->Active);
        ui.click_at(close_button_center(*window), draw);
        EXPECT_EQ(closes, 2);
        frames(ui, draw, 1);
        EXPECT_FALSE(window->Active);
        // With the only window closed, no item may be left on the screen.
        EXPECT_THAT(ui.labels(), IsEmpty());
    }
}

// Holds one settings window that starts in English and is already laid out when a test body
// begins. The texts are fetched again in each frame from `settings.language`, so a newly chosen
// language shows from the next frame on.
class SettingsWindow : public testing::Test {
protected:
    SettingsWindow() {
        settings.language = Language::English;
        draw = [this] {
            const SettingsRequests requests = draw_settings_window(settings, ui_texts(settings.language));
            // OK raises save and close together. Closing by the title bar would have to be counted
            // apart, but these tests never use it.
            EXPECT_EQ(requests.save, requests.close);  // no title-bar close here
            ok += requests.save;
        };
        frames(ui, draw);
    }

    void open_combo(std::string_view id) {
        // The boxes have no visible label, so they are found by their raw id.
        const UiHarness::Item* combo = ui.find_raw(id);
        ASSERT_NE(combo, nullptr) << id;
        ui.click_at(combo->bb.GetCenter(), draw);
        ui.frame(draw);  // a popup is placed in the frame after it opened
    }

    UiHarness ui;
    AppSettings settings;
    int ok = 0;
    UiHarness::Draw draw;
};

TEST_F(SettingsWindow, LanguageListSetsTheLanguageAndTheClosedBoxNamesIt) {
    EXPECT_TRUE(ui.shows("English"));
    // "Deutsch" is an entry of the open list, so its absence serves here and below as the sign
    // that the list is closed.
    EXPECT_EQ(ui.find("Deutsch"), nullptr);
    for (Language language : kLanguages) {
        SCOPED_TRACE(std::string(language_closed_name(language)));
        open_combo("##lang_combo");
        std::vector<std::string> list;
        for (Language entry : kLanguages) list.emplace_back(language_list_name(entry));
        std::vector<std::string> entries;
        // The labels of a frame include the window's other controls, so just those that match a
        // language are kept. Their order and any repeats survive the filter, which lets the next
        // check demand the exact list.
        for (const std::string& label : ui.labels())
            if (std::find(list.begin(), list.end(), label) != list.end()) entries.push_back(label);
        EXPECT_THAT(entries, ElementsAreArray(list));

        // The list and the closed box have separate name functions: the click uses the list name,
        // the check after it the closed name.
        ui.click(language_list_name(language), draw);
        frames(ui, draw);
        EXPECT_EQ(settings.language, language);
        // The list closed; the box and the window's texts follow the new language.
        EXPECT_EQ(ui.find("Deutsch"), nullptr);
        const UiTexts texts = ui_texts(language);
        EXPECT_TRUE(appears_in_order(ui.rendered_text(), {texts.settings_title, texts.language_label,
                                                          std::string(language_closed_name(language)),
                                                          texts.autostart_label, texts.appearance_label}))
            << ui.rendered_text();
    }
    // Going through all languages must not save anything or touch the other settings.
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(settings.theme, Theme::System);
    EXPECT_FALSE(settings.autostart);
}

TEST_F(SettingsWindow, ThemeListSetsTheTheme) {
    const UiTexts texts = ui_texts(Language::English);
    struct Case {
        const char* entry;
        Theme theme;
    };
    // The theme starts as System, and with the order dark, light, system each pick changes the
    // value; a click without effect could not pass.
    for (const Case c : {Case{texts.theme_dark, Theme::Dark}, Case{texts.theme_light, Theme::Light},
                         Case{texts.theme_system, Theme::System}}) {
        SCOPED_TRACE(c.entry);
        open_combo("##theme_combo");
        EXPECT_TRUE(appears_in_order(ui.rendered_text(), {texts.theme_light, texts.theme_dark, texts.theme_system}));
        ui.click(c.entry, draw);
        frames(ui, draw);
        EXPECT_EQ(settings.theme, c.theme);
        // The chosen entry between the label and OK is the closed box naming the current theme.
        EXPECT_TRUE(appears_in_order(ui.rendered_text(), {texts.appearance_label, c.entry, "OK"}));
    }
    EXPECT_EQ(settings.language, Language::English);
}

TEST_F(SettingsWindow, CheckboxesToggleTheirOwnSettingAndOkAsksForTheSave) {
    const UiTexts texts = ui_texts(Language::English);
    EXPECT_TRUE(appears_in_order(ui.rendered_text(), {texts.appearance_label, texts.background_label,
                                                      texts.keep_running_checkbox, texts.notifications_label,
                                                      texts.notifications_checkbox, "OK"}))
        << ui.rendered_text();
    struct Case {
        const char* checkbox;
        bool AppSettings::*member;
    };
    // The whole settings object is compared after each click, so a box that changes a neighbour's
    // setting as well is caught.
    AppSettings expected = settings;
    for (const Case c : {Case{texts.autostart_checkbox, &AppSettings::autostart},
                         Case{texts.keep_running_checkbox, &AppSettings::keep_running},
                         Case{texts.notifications_checkbox, &AppSettings::notifications}}) {
        SCOPED_TRACE(c.checkbox);
        ui.click(c.checkbox, draw);
        expected.*c.member = !(expected.*c.member);
        EXPECT_EQ(settings, expected);
        // The second click switches back, which proves both directions and leaves the defaults for
        // the next box.
        ui.click(c.checkbox, draw);
        expected.*c.member = !(expected.*c.member);
        EXPECT_EQ(settings, expected);
    }
    // Leaves one setting different from its default, so the final comparison shows that OK keeps
    // the change; the click alone asks for no save.
    ui.click(texts.autostart_checkbox, draw);
    EXPECT_EQ(ok, 0);

    ui.click("OK", draw);
    EXPECT_EQ(ok, 1);
    // Members not listed keep their defaults, matching the two boxes that were clicked twice.
    const AppSettings saved{Language::English, true, Theme::System};
    EXPECT_EQ(settings, saved);
}

TEST(AboutWindow, ShowsTheFixedLinesAndTheFeatureListOfTheLanguage) {
    for (Language language : kLanguages) {
        SCOPED_TRACE(std::string(language_closed_name(language)));
        UiHarness ui;
        const UiTexts texts = ui_texts(language);
        frames(ui, [&] { draw_about_window(texts); });
        // The lines from the version to the disclaimer are the same in every language; the title
        // and the features come from `texts`.
        std::vector<std::string> expected = {texts.about_title,
                                             "Version: 0.6.0",
                                             OSTRIVO_AUTHOR,
                                             "Freiwillige Spenden / Donations:",
                                             "PayPal",
                                             "Haftungsausschluss / Disclaimer:",
                                             "As-is software. Use at your own risk."};
        const auto features = non_empty_lines(texts.features_text);
        expected.insert(expected.end(), features.begin(), features.end());
        expected.push_back("OK");
        EXPECT_TRUE(appears_in_order(ui.rendered_text(), expected)) << ui.rendered_text();
    }
}

// Spanish has no feature list of its own here, so the English entries are expected.
TEST(AboutWindow, SpanishShowsTheEnglishFeatureList) {
    UiHarness ui;
    frames(ui, [&] { draw_about_window(ui_texts(Language::Spanish)); });
    EXPECT_TRUE(appears_in_order(ui.rendered_text(), {"Features:", "• Multiple Profiles", "• Scheduled Backups",
                                                      "• Autostart Option", "• .gitignore Support",
                                                      "• Alternative Path"}));
}

TEST(AboutWindow, PayPalLinkAsksToOpenTheDonationAddress) {
    UiHarness ui;
    int ok = 0;
    std::vector<std::string> opened;
    const UiTexts texts = ui_texts(Language::German);
    const UiHarness::Draw draw = [&] {
        const AboutRequests requests = draw_about_window(texts);
        ok += requests.close;
        // An empty address means that no link was clicked in this frame, so nothing is collected.
        if (!requests.open_url.empty()) opened.emplace_back(requests.open_url);
    };
    frames(ui, draw);
    const UiHarness::Item* link = ui.find("PayPal");
    ASSERT_NE(link, nullptr);
    // Pointing without clicking must change the cursor to a hand but open nothing.
    ImGui::GetIO().MousePos = link->bb.GetCenter();
    frames(ui, draw, 2);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    EXPECT_THAT(opened, IsEmpty());

    ui.click("PayPal", draw);
    EXPECT_THAT(opened, ElementsAre(OSTRIVO_DONATION_URL));
    // Following the link leaves the window open, and the OK below must not open the address again.
    EXPECT_EQ(ok, 0);
    ui.click("OK", draw);
    EXPECT_EQ(ok, 1);
    EXPECT_THAT(opened, ElementsAre(OSTRIVO_DONATION_URL));
}

TEST(ManualWindow, ShowsTheQuickGuideInEveryLanguage) {
    for (Language language : kLanguages) {
        SCOPED_TRACE(std::string(language_closed_name(language)));
        UiHarness ui;
        int ok = 0;
        const UiTexts texts = ui_texts(language);
        const UiHarness::Draw draw = [&] { ok += draw_manual_window(texts).close; };
        frames(ui, draw);
        // All translations have to keep one shape: 25 lines, 20 of them with text and 5 blank.
        EXPECT_EQ(split_lines(texts.quick_guide_text).size(), 25u);
        std::vector<std::string> expected = {texts.manual_title};
        const auto lines = non_empty_lines(texts.quick_guide_text);
        EXPECT_EQ(lines.size(), 20u);
        expected.insert(expected.end(), lines.begin(), lines.end());
        expected.push_back("OK");
        EXPECT_TRUE(appears_in_order(ui.rendered_text(), expected)) << ui.rendered_text();
        ui.click("OK", draw);
        EXPECT_EQ(ok, 1);
    }
}

// Where the OK button sits for a given guide text, and the height of one row.
std::pair<float, float> ok_button_top(const char* guide) {
    UiHarness ui;
    UiTexts texts = ui_texts(Language::English);
    // `quick_guide_text` is a plain pointer, so the caller's text has to stay alive while the
    // frames are drawn.
    texts.quick_guide_text = guide;
    frames(ui, [&] { draw_manual_window(texts); }, 5);
    const UiHarness::Item* ok = ui.find("OK");
    // A missing button gives -1. An ASSERT is not possible here, because the function returns a
    // value.
    return {ok ? ok->bb.Min.y : -1.0f, ImGui::GetTextLineHeightWithSpacing()};
}

TEST(ManualWindow, EmptyLinesTakeARowAndLongGuidesScrollAboveTheButton) {
    const auto [two_lines, row] = ok_button_top("a\nb");
    // The window is centred, so one more row moves the button down by half a row.
    EXPECT_NEAR(ok_button_top("a\n\nb").first - two_lines, row / 2, 1.0f);
    // Same height as "a\nb": neither the carriage return nor the line feed at the end may add a
    // row.
    EXPECT_NEAR(ok_button_top("a\r\nb\n").first, two_lines, 0.5f);

    std::string long_guide;
    for (int i = 0; i < 80; ++i) long_guide += "Zeile " + std::to_string(i) + "\n";
    UiHarness ui;
    UiTexts texts = ui_texts(Language::English);
    // The pointer refers to `long_guide`, which is complete by now; appending later could move its
    // buffer.
    texts.quick_guide_text = long_guide.c_str();
    frames(ui, [&] { draw_manual_window(texts); });
    EXPECT_TRUE(ui.shows("Zeile 0"));
    const UiHarness::Item* ok = ui.find("OK");
    ASSERT_NE(ok, nullptr);
    // 80 rows need far more than the 500 points of the text area, so the button stays within the
    // 600-point height only if the guide scrolls.
    EXPECT_LT(ok->bb.Max.y, 600.0f);
    EXPECT_GT(ok->bb.Min.y, 500.0f);  // below the full 500 points of the area
}

TEST(SplitLines, CutsAtLineFeeds) {
    struct Case {
        std::string_view text;
        std::vector<std::string_view> lines;
    };
    // A line feed ends a line and does not start another, so "a\n" is one line and the empty text
    // none. One carriage return directly before the feed goes with it; others stay, which turns
    // "a\rb\r\r\n" into "a\rb\r".
    const std::vector<Case> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\n\n", {"a", ""}},
        {"\n", {""}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\r\r\n", {"a\rb\r"}},
        {"\r\n\r\n", {"", ""}},
    };
    // `PrintToString` escapes the control characters, so a failing case can be told apart in the
    // output.
    for (const Case& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << testing::PrintToString(c.text);
}

}  // namespace
