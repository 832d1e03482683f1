// The App's frame as the window drives it: saving from Settings and the autostart entry, a
// restore started through the dialog, the keyboard, the question about unsaved edits on
// close, opaque dialogs and sizes at a display scale.
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/autostart.h"
#include "app/views/app.h"
#include "app/views/display_scale.h"
#include "support/tree.h"
#include "ui_harness.h"

namespace {

namespace fs = std::filesystem;

// The system's start-with-logon entry, kept in memory.
class FakeAutostartStore : public AutostartStore {
public:
    std::expected<bool, std::string> query() override { return present; }
    std::expected<void, std::string> enable(const fs::path&) override {
        present = true;
        ++writes;
        return {};
    }
    std::expected<void, std::string> disable() override {
        present = false;
        ++writes;
        return {};
    }
    bool present = false;
    int writes = 0;
};

BackupConfig profile(std::string name) {
    BackupConfig config;
    config.name = std::move(name);
    config.source_path = "/data/src";
    config.destination_path = "/data/dst";
    return config;
}

class AppFrame : public testing::Test {
protected:
    AppFrame() { open_with(dir_ / "config.json"); }

    // An App over a config.json with two profiles, whose saves keep the fake autostart entry
    // in line as the program's do.
    void open_with(const fs::path& config_path, AppSettings settings = {}) {
        store_.emplace(config_path,
                       [this](bool autostart) {
                           return apply_autostart_with(autostart, autostart_,
                                                       [] { return fs::path("/opt/ostrivo/ostrivo"); });
                       },
                       errors_);
        if (fs::exists(config_path.parent_path())) {
            test_tree::write_file(config_path, serialize_config(ConfigFile{{profile("A"), profile("B")}, settings}));
        }
        written_ = file_text();
        ViewServices view{.pick_folder = [] { return std::nullopt; },
                          .open_url = [this](std::string_view url) { opened_.emplace_back(url); }};
        AppServices services{.store = &*store_,
                             .extractor = [this](const fs::path& archive, const fs::path&,
                                                 sevenz::WrittenPaths&, const ExtractChoice&) -> std::expected<void, sevenz::ArchiveError> {
                                 extracted_.push_back(archive.filename().string());
                                 return {};
                             },
                             .restore_launch = [this](std::function<void()> body) { launched_.push_back(std::move(body)); }};
        app_.emplace(std::move(services), std::move(view), false);
        app_->state.restore.read_launch = [](std::function<void()> body) { body(); };
        frames(4);
    }

    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) ui_.frame(draw());
    }
    UiHarness::Draw draw() {
        return [this] { app_->update(); };
    }
    std::string file_text() const {
        return fs::exists(store_->path()) ? test_tree::read_file(store_->path()) : std::string();
    }
    bool file_changed() const { return file_text() != written_; }
    // Keyboard focus on an item, as the arrow keys would put it there.
    void focus(std::string_view label) {
        const UiHarness::Item* item = ui_.find(label);
        ASSERT_NE(item, nullptr) << label;
        const ImGuiID id = item->id;
        // The window the item is in: the one under the mouse when it points at the item.
        ImGui::GetIO().MousePos = item->bb.GetCenter();
        frames();
        ImGuiContext& g = *ImGui::GetCurrentContext();
        ImGuiWindow* window = g.HoveredWindow;
        ASSERT_NE(window, nullptr);
        g.NavWindow = window;
        g.NavId = id;
        g.NavLayer = ImGuiNavLayer_Main;
        g.NavDisableHighlight = false;
        ui_.move_mouse_away(draw());
    }

    UiHarness ui_;
    test_tree::TempDir dir_;
    std::ostringstream errors_;
    FakeAutostartStore autostart_;
    std::optional<ConfigStore> store_;
    std::optional<App> app_;
    std::string written_;
    std::vector<std::string> extracted_;
    std::vector<std::string> opened_;  // addresses handed to the browser
    std::vector<std::function<void()>> launched_;
};

TEST_F(AppFrame, SettingsOkSavesAndAppliesAutostartTheTitleBarCloseDoesNot) {
    const UiTexts texts = ui_texts(Language::German);
    // Ticked, then closed with the title-bar button: nothing written, no entry.
    ui_.click("⚙", draw());
    frames(2);  // a window that fits its contents shows from its second frame on
    ui_.click(texts.autostart_checkbox, draw());
    EXPECT_TRUE(app_->state.settings.autostart);
    const ImGuiWindow* window = ImGui::FindWindowByName("###settings_window");
    ASSERT_NE(window, nullptr);
    const float font = ImGui::GetFontSize();
    ui_.click_at(ImVec2(window->Pos.x + window->Size.x - ImGui::GetStyle().FramePadding.x - font / 2,
                        window->Pos.y + ImGui::GetStyle().FramePadding.y + font / 2),
                 draw());
    EXPECT_FALSE(app_->state.show_settings);
    EXPECT_FALSE(file_changed());
    EXPECT_FALSE(autostart_.present);
    EXPECT_EQ(autostart_.writes, 0);

    // Opened again and confirmed with OK: config.json and the entry follow.
    ui_.click("⚙", draw());
    frames(2);
    ui_.click("OK", draw());
    EXPECT_FALSE(app_->state.show_settings);
    EXPECT_TRUE(parse_config(file_text())->settings.autostart);
    EXPECT_TRUE(autostart_.present);

    // Unticked and OK: the entry goes.
    ui_.click("⚙", draw());
    frames(2);
    ui_.click(texts.autostart_checkbox, draw());
    ui_.click("OK", draw());
    EXPECT_FALSE(parse_config(file_text())->settings.autostart);
    EXPECT_FALSE(autostart_.present);
    EXPECT_EQ(autostart_.writes, 2);
}

TEST_F(AppFrame, RestoreStartedThroughTheDialogRunsOnItsWorker) {
    const fs::path backups = dir_ / "Sicherungen";
    fs::create_directories(backups);
    test_tree::write_file(backups / "A_2026-01-01_10-00-00_FULL.7z", "x");
    ui_.click("↩ Wiederherstellen", draw());
    frames(2);
    ASSERT_TRUE(app_->state.restore.show_restore);
    ui_.replace_text("##backup_folder", backups.string(), draw());
    ui_.replace_text("##target_folder", (dir_ / "Ziel").string(), draw());
    frames(3);  // the archive list appears and the dialog grows around it
    // The header's button and the dialog's share their text; the dialog's is the second.
    const UiHarness::Item* start = nullptr;
    for (const auto& item : ui_.items())
        if (item.label == "↩ Wiederherstellen") start = &item;
    ASSERT_NE(start, nullptr);
    ui_.click_at(start->bb.GetCenter(), draw());

    ASSERT_EQ(launched_.size(), 1u);
    EXPECT_TRUE(app_->state.restore.restore_running.get());
    frames();
    EXPECT_TRUE(ui_.shows("🔄 Wiederherstellung läuft..."));
    launched_[0]();
    frames();
    EXPECT_THAT(extracted_, testing::ElementsAre("A_2026-01-01_10-00-00_FULL.7z"));
    EXPECT_FALSE(app_->state.restore.restore_running.get());
    EXPECT_TRUE(ui_.shows("Wiederherstellung abgeschlossen"));
    EXPECT_FALSE(file_changed());  // nothing of the dialog is saved
}

TEST_F(AppFrame, CtrlSSavesEveryProfile) {
    ui_.replace_text("##profile_name", "Fotos", draw());
    EXPECT_FALSE(file_changed());
    ui_.press_key('S', draw(), /*ctrl=*/true);
    EXPECT_EQ(parse_config(file_text())->backups.at(0).name, "Fotos");
    // S alone types nothing and saves nothing.
    app_->state.profiles[1].config.name = "Musik";
    ui_.press_key('S', draw());
    EXPECT_EQ(parse_config(file_text())->backups.at(1).name, "B");
}

TEST_F(AppFrame, TabAndShiftTabMoveBetweenFields) {
    ui_.click("##source_path", draw());
    const ImGuiID source = ui_.find("##source_path")->id;
    const ImGuiID destination = ui_.find("##destination_path")->id;
    EXPECT_EQ(ImGui::GetActiveID(), source);
    ui_.press_key(ImGuiKey_Tab, draw());
    EXPECT_EQ(ImGui::GetActiveID(), destination);
    ui_.press_key(ImGuiKey_Tab, draw(), false, /*shift=*/true);
    EXPECT_EQ(ImGui::GetActiveID(), source);
}

TEST_F(AppFrame, EnterPressesTheFocusedButton) {
    focus("+");
    ui_.press_key(ImGuiKey_Enter, draw());
    EXPECT_EQ(app_->state.profiles.size(), 3u);
    // Enter that ends an edit presses nothing besides.
    ui_.replace_text("##profile_name", "Neu", draw());
    frames(2);
    EXPECT_EQ(app_->state.profiles.size(), 3u);
}

TEST_F(AppFrame, EscapeClosesTheDialogInFrontButFirstAnOpenListOrEdit) {
    ui_.click("?", draw());
    frames(2);
    ui_.click("⚙", draw());
    frames(2);
    ASSERT_TRUE(app_->state.show_about && app_->state.show_settings);

    // An open list closes first, the dialog stays.
    const UiHarness::Item* combo = ui_.find_raw("##theme_combo");
    ASSERT_NE(combo, nullptr);
    ui_.click_at(combo->bb.GetCenter(), draw());
    frames();
    ASSERT_TRUE(ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId));
    ui_.press_key(ImGuiKey_Escape, draw());
    EXPECT_FALSE(ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId));
    EXPECT_TRUE(app_->state.show_settings);

    // Then the windows in front-to-back order, without saving.
    ui_.press_key(ImGuiKey_Escape, draw());
    EXPECT_FALSE(app_->state.show_settings);
    EXPECT_TRUE(app_->state.show_about);
    ui_.press_key(ImGuiKey_Escape, draw());
    EXPECT_FALSE(app_->state.show_about);

    // Escape while typing in the restore dialog ends the edit only.
    ui_.click("↩ Wiederherstellen", draw());
    ui_.click("##backup_folder", draw());
    ui_.press_key(ImGuiKey_Escape, draw());
    EXPECT_TRUE(app_->state.restore.show_restore);
    ui_.press_key(ImGuiKey_Escape, draw());
    EXPECT_FALSE(app_->state.restore.show_restore);
    EXPECT_FALSE(file_changed());
}

TEST_F(AppFrame, UnsavedEditsAreWhatDiffersFromTheLastLoadOrSave) {
    struct Case {
        const char* name;
        std::function<void(App&)> edit;
    };
    const std::vector<Case> cases = {
        {"profile field", [](App& app) { app.state.profiles[1].config.exceptions = "*.bak"; }},
        {"language left in Settings without OK", [](App& app) { app.state.settings.language = Language::French; }},
        {"added tab", [](App& app) { add_tab(app.state); }},
        {"order of the profiles", [](App& app) { std::swap(app.state.profiles[0], app.state.profiles[1]); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_with(dir_ / "config.json");
        EXPECT_FALSE(app_->has_unsaved_edits());
        c.edit(*app_);
        EXPECT_TRUE(app_->has_unsaved_edits());
        ui_.click("ALLE Konfigurationen speichern", draw());
        EXPECT_FALSE(app_->has_unsaved_edits());
    }
    // An edit undone by hand leaves nothing to save.
    app_->state.settings.theme = Theme::Light;
    app_->state.settings.theme = Theme::System;
    EXPECT_FALSE(app_->has_unsaved_edits());
}

TEST_F(AppFrame, AboutHandsTheDonationLinkToTheBrowserAndClosesOnOk) {
    ui_.click("?", draw());
    frames(2);
    ui_.click("PayPal", draw());
    EXPECT_THAT(opened_, testing::ElementsAre(OSTRIVO_DONATION_URL));
    EXPECT_TRUE(app_->state.show_about);
    ui_.click("OK", draw());
    EXPECT_FALSE(app_->state.show_about);
    EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(AppFrame, ClosingWithoutEditsClosesAtOnce) {
    app_->request_close();
    EXPECT_TRUE(app_->close_confirmed());
}

TEST_F(AppFrame, ClosingWithEditsAsksSaveDiscardOrCancel) {
    const UiTexts texts = ui_texts(Language::German);
    struct Case {
        const char* answer;  // button text, or "Escape"
        bool closes;
        bool saved;
    };
    for (const Case c : {Case{texts.unsaved_cancel, false, false}, Case{"Escape", false, false},
                         Case{texts.unsaved_discard, true, false}, Case{texts.unsaved_save, true, true}}) {
        SCOPED_TRACE(c.answer);
        open_with(dir_ / "config.json");
        EXPECT_FALSE(app_->has_unsaved_edits());
        ui_.replace_text("##source_path", "/data/neu", draw());
        EXPECT_TRUE(app_->has_unsaved_edits());

        app_->request_close();
        EXPECT_FALSE(app_->close_confirmed());
        frames(2);
        EXPECT_TRUE(ui_.shows(texts.unsaved_message));
        EXPECT_THAT(ui_.labels(), testing::IsSupersetOf({texts.unsaved_save, texts.unsaved_discard, texts.unsaved_cancel}));
        if (std::string_view(c.answer) == "Escape") {
            ui_.press_key(ImGuiKey_Escape, draw());
        } else {
            ui_.click(c.answer, draw());
        }
        frames();
        EXPECT_EQ(app_->close_confirmed(), c.closes);
        EXPECT_EQ(file_changed(), c.saved);
        EXPECT_FALSE(ui_.shows(texts.unsaved_message));
        EXPECT_EQ(app_->state.profiles[0].config.source_path, "/data/neu");  // the edit is kept until the end
        if (!c.closes) {
            // The question is gone: the window takes clicks again.
            ui_.click("+", draw());
            EXPECT_EQ(app_->state.profiles.size(), 3u);
            // Asked again on the next close.
            app_->request_close();
            EXPECT_FALSE(app_->close_confirmed());
        }
    }
}

TEST_F(AppFrame, ASaveThatFailsOnCloseKeepsTheWindowOpenAndSaysSo) {
    // config.json in a folder that does not exist cannot be written.
    open_with(dir_ / "fehlt" / "config.json");
    const UiTexts texts = ui_texts(Language::German);
    ui_.replace_text("##profile_name", "Neu", draw());
    app_->request_close();
    frames(2);
    ui_.click(texts.unsaved_save, draw());
    frames(2);  // the question grows by the line
    EXPECT_FALSE(app_->close_confirmed());
    EXPECT_TRUE(ui_.shows(texts.unsaved_save_failed));
    ui_.click(texts.unsaved_discard, draw());
    EXPECT_TRUE(app_->close_confirmed());
}

TEST_F(AppFrame, WindowsPopupsAndFieldsAreOpaqueInBothLooks) {
    for (Theme theme : {Theme::Dark, Theme::Light}) {
        app_->state.settings.theme = theme;
        frames();
        const ImGuiStyle& style = ImGui::GetStyle();
        for (ImGuiCol col : {ImGuiCol_WindowBg, ImGuiCol_PopupBg, ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered,
                             ImGuiCol_FrameBgActive, ImGuiCol_TitleBgActive}) {
            EXPECT_EQ(style.Colors[col].w, 1.0f) << ImGui::GetStyleColorName(col);
        }
    }
}

// Sizes given in points come out in pixels times the display scale.
TEST(DisplayScale, FixedSizesAndTheLayoutFollowTheScale) {
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(scale);
        UiHarness ui(false, ImVec2(800 * scale, 600 * scale));
        set_display_scale(scale);
        test_tree::TempDir dir;
        ConfigStore store(dir / "config.json");
        App app(AppServices{.store = &store}, ViewServices{}, false);
        app.state.restore.show_restore = true;
        const UiHarness::Draw draw = [&] { app.update(); };
        for (int i = 0; i < 5; ++i) ui.frame(draw);

        const UiHarness::Item* source = ui.find("##source_path");
        ASSERT_NE(source, nullptr);
        EXPECT_FLOAT_EQ(source->bb.GetWidth(), 400 * scale);
        EXPECT_NEAR(source->bb.GetHeight(), 24 * scale, 1.0f);
        const UiHarness::Item* backup_folder = ui.find("##backup_folder");
        ASSERT_NE(backup_folder, nullptr);
        EXPECT_FLOAT_EQ(backup_folder->bb.GetWidth(), 350 * scale);
        EXPECT_FLOAT_EQ(ImGui::FindWindowByName("###restore_dialog")->Size.x, 600 * scale);
        EXPECT_FLOAT_EQ(ImGui::GetStyle().ItemSpacing.x, ImGuiStyle().ItemSpacing.x * scale);
    }
    set_display_scale(1.0f);
}

}  // namespace
