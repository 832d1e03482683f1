// The main window on a headless context: which widgets the frame submits, in which order
// and with which texts, and what clicks and typing do.
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/views/app.h"
#include "platform/path_text.h"
#include "support/tree.h"
#include "ui_harness.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

namespace fs = std::filesystem;

// The paths are plain text in the form's fields: the worker stub below copies nothing, so the
// folders need not exist. FormFieldsCheckboxAndFolderPicker relies on "/data/src" as the value
// that a cancelled folder choice must leave. Fields not set here keep the defaults of
// BackupConfig.
BackupConfig profile(std::string name) {
    BackupConfig config;
    config.name = std::move(name);
    config.source_path = "/data/src";
    config.destination_path = "/data/dst";
    return config;
}

// Item labels as submitted, without the items that carry none.
std::vector<std::string> raw_labels(const UiHarness& ui) {
    // A label is kept whole, with the "##" part that ImGui uses for the id and does not draw, so
    // comparing labels also compares ids.
    std::vector<std::string> out;
    for (const auto& item : ui.items())
        if (!item.label.empty()) out.push_back(item.label);
    return out;
}

// True when every text occurs in the rendered text, each after the one before.
::testing::AssertionResult rendered_in_order(const std::string& rendered, const std::vector<std::string>& texts) {
    std::size_t at = 0;
    for (const auto& text : texts) {
        // The search resumes where the last match ended, so other text may stand between two
        // matches, but they cannot overlap or swap. In "Logs Zeile 0", "Logs" is found at 0 and
        // moves the start to 4, then "Zeile 0" is found at 5 and moves it to 12.
        const std::size_t found = rendered.find(text, at);
        if (found == std::string::npos) {
            return ::testing::AssertionFailure() << "'" << text << "' missing after offset " << at << " in:\n" << rendered;
        }
        at = found + text.size();
    }
    return ::testing::AssertionSuccess();
}

// Runs a real App over a config file in a temporary folder and drives it frame by frame through
// the harness. A test calls open first, then clicks or types, and reads the result from app.state,
// the submitted items, the rendered text or the saved file. Work the App launches waits in
// pending_ until run_workers, so a test can look at the state in between without threads.
class MainWindow : public testing::Test {
protected:
    // Members are initialised in the order of their declaration, so dir_ and errors_ must stay
    // declared before store_, which is built from them.
    MainWindow() : store_(dir_ / "config.json", {}, errors_) {}

    // An App over a config.json with these profiles; its start button launches nothing
    // until the test runs the recorded worker bodies.
    App& open(std::vector<BackupConfig> backups, AppSettings settings = {}) {
        // The file must be written before the App is built: the App is handed only the store, so
        // the profiles and settings reach it through config.json and have to survive being
        // serialised and parsed.
        test_tree::write_file(store_.path(), serialize_config(ConfigFile{std::move(backups), settings}));
        // The picker reads picked_ when it is called, so a test can change the answer after open.
        // An empty picked_ plays the part of a cancelled dialog.
        ViewServices view{.pick_folder = [this] { return picked_; }, .open_url = [](std::string_view) {}};
        AppServices services{.store = &store_,
                             .worker = WorkerServices{.run_backup = [this](const WorkerJob&) { ++runs_; },
                                                      .launch = [this](std::function<void()> body) {
                                                          // The body is queued instead of run, which leaves
                                                          // the profile in its running state until the test
                                                          // calls run_workers.
                                                          pending_.push_back(std::move(body));
                                                      }}};
        // emplace destroys an App from an earlier open before it builds the new one, so a test may
        // open several times in a row. References returned by earlier calls dangle from then on.
        app_.emplace(std::move(services), std::move(view), false);
        // Group frames and the page take their heights from the frame before: a few frames
        // settle the layout.
        frames(4);
        return *app_;
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) ui_.frame(draw());
    }
    // The closure looks up app_ at each frame, so it draws whichever App is open at that time. It
    // must not run before open, while app_ is still empty.
    UiHarness::Draw draw() {
        return [this] { app_->update(); };
    }
    // Runs the queued bodies on the test's own thread, in the order they were launched. A body
    // must not launch another one meanwhile: push_back on pending_ could invalidate the iterators
    // of this loop.
    void run_workers() {
        for (auto& body : pending_) body();
        pending_.clear();
    }

    // Declared first and so destroyed last: the harness is still there while app_ is torn down.
    UiHarness ui_;
    test_tree::TempDir dir_;
    std::ostringstream errors_;
    ConfigStore store_;
    // Optional because the App can be built only once open has written its config file.
    std::optional<App> app_;
    std::optional<fs::path> picked_;
    // Launched worker bodies that have not run yet. Declared after app_, so any left over are
    // destroyed before the App they may refer to.
    std::vector<std::function<void()>> pending_;
    // Counts the calls of the run_backup stub, which does nothing else.
    int runs_ = 0;
};

// The two lists are checked differently: labels must match the submitted items exactly, with none
// extra or missing, while rendered needs only to occur in this order among other text.
struct LanguageCase {
    Language language;
    std::vector<std::string> labels;    // items with labels, in submission order
    std::vector<std::string> rendered;  // texts in the order they are drawn
};

TEST_F(MainWindow, WidgetsAndTextsInOrderInEveryLanguageShown) {
    // Only the part before "##" changes with the language; the ids after it are the same in the
    // three cases. The header buttons, "↩ Wiederherstellen" among them, also keep one text
    // throughout.
    const std::vector<LanguageCase> cases = {
        {Language::German,
         {"?", "📖", "⚙", "↩ Wiederherstellen", "Dokumente##tab0", "Backup 2##tab1", "+", "##profile_name",
          "🗑##delete_tab", "##source_path", "📂##pick_source", "##destination_path", "📂##pick_destination",
          "##destination_path_alt", "📂##pick_destination_alt", "##exceptions",
          "Dateien aus .gitignore ignorieren##use_gitignore", "##backup_mode_0", "##interval_value",
          "##interval_unit", "Archiv nach jedem Backup prüfen##verify_after_backup", "##keep_backups",
          "▶ Backup starten##start_backup", "ALLE Konfigurationen speichern##save_all"},
         {"Ostrivo", "Dokumente", "Backup 2", "Profil-Name:", "Konfiguration", "Quellpfad:", "Zielpfad:",
          "Alternativer Zielpfad:", "Ausnahmen (kommagetrennt):", ".gitignore nutzen:",
          "Dateien aus .gitignore ignorieren", "Backup-Modus:", "Vollständig", "Intervall (0 = einmalig):",
          "Minuten", "Überprüfung:", "Archiv nach jedem Backup prüfen", "Aufbewahren:",
          "neueste Voll-Backups (0 = alle)", "Backup Steuerung", "▶ Backup starten", "🔴 Backup gestoppt", "Letztes Backup: Nie", "Logs",
          "ALLE Konfigurationen speichern"}},
        {Language::English,
         {"?", "📖", "⚙", "↩ Wiederherstellen", "Dokumente##tab0", "Backup 2##tab1", "+", "##profile_name",
          "🗑##delete_tab", "##source_path", "📂##pick_source", "##destination_path", "📂##pick_destination",
          "##destination_path_alt", "📂##pick_destination_alt", "##exceptions",
          "Exclude files from .gitignore##use_gitignore", "##backup_mode_0", "##interval_value", "##interval_unit",
          "Verify the archive after each backup##verify_after_backup", "##keep_backups", "Start Backup##start_backup", "Save All##save_all"},
         {"Ostrivo", "Profile Name", "Configuration", "Source Path", "Destination Path", "Alt. Destination",
          "Exceptions", "Use .gitignore", "Exclude files from .gitignore", "Backup Mode", "Full", "Interval",
          "Minutes", "Verification", "Verify the archive after each backup", "Keep", "newest full backups (0 = all)",
          "Backup Control", "Start Backup", "🔴 Backup stopped", "Last Backup: Never", "Logs",
          "Save All"}},
        {Language::Arabic,
         {"?", "📖", "⚙", "↩ Wiederherstellen", "Dokumente##tab0", "Backup 2##tab1", "+", "##profile_name",
          "🗑##delete_tab", "##source_path", "📂##pick_source", "##destination_path", "📂##pick_destination",
          "##destination_path_alt", "📂##pick_destination_alt", "##exceptions",
          "Tajahul al-milaffat min .gitignore##use_gitignore", "##backup_mode_0", "##interval_value",
          "##interval_unit", "Al-tahaqquq min al-arshif ba3d kull nuskha##verify_after_backup", "##keep_backups",
          "▶ Bad'##start_backup", "Hifz AL-KULL##save_all"},
         {"Ostrivo", "اسم الملف الشخصي:", "Eledat", "Masar al-masdar:", "Masar al-wihja:",
          "Masar al-wihja al-badil:", "Istithna'at:", "Istikhdam .gitignore:", "Tajahul al-milaffat min .gitignore",
          "Naw3 al-nuskha:", "Kamil", "Al-fatrah (0 = yadawi):", "Daqa'iq", "Al-tahaqquq:",
          "Al-tahaqquq min al-arshif ba3d kull nuskha", "Al-ihtifaz:", "Ahdath al-nusakh al-kamila (0 = al-kull)",
          "Tahakkum al-nuskha al-ihtiyatiya",
          "▶ Bad'", "🔴 Mutawaqqif", "Akhir nuskha: Abadan", "Sijillat", "Hifz AL-KULL"}},
    };
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(config_text(c.language));
        // The empty name makes the second tab show its position instead: index 1 gives "Backup 2",
        // while its id stays "##tab1".
        BackupConfig second = profile("");
        // Each round writes a new config file and replaces the App, so no state carries over from
        // the language before.
        open({profile("Dokumente"), second}, AppSettings{.language = c.language});
        EXPECT_THAT(raw_labels(ui_), ElementsAreArray(c.labels));
        EXPECT_TRUE(rendered_in_order(ui_.rendered_text(), c.rendered));
        // The texts of other languages do not leak in.
        EXPECT_EQ(ui_.shows("Profil-Name:"), c.language == Language::German);
    }
}

TEST_F(MainWindow, HeaderButtonsStandAtTheRightEdgeAndOpenTheirWindows) {
    App& app = open({profile("A")});
    // This is the reverse of the order in which the buttons are submitted, where "?" comes first,
    // so positions have to be compared and not the item order.
    const std::vector<std::string> left_to_right = {"↩ Wiederherstellen", "⚙", "📖", "?"};
    float x = 0;
    for (const auto& label : left_to_right) {
        const auto* item = ui_.find(label);
        ASSERT_NE(item, nullptr) << label;
        // Each button must start beyond the right edge of the one before, so this checks the order
        // and also that no two overlap.
        EXPECT_GT(item->bb.Min.x, x) << label;
        x = item->bb.Max.x;
    }
    // After the loop x is the right edge of "?", the last button. It has to lie within 20 points
    // of the right side of the 800 wide window.
    EXPECT_GT(x, 800 - 20);

    ui_.click("?", draw());
    EXPECT_TRUE(app.state.show_about);
    ui_.click("📖", draw());
    EXPECT_TRUE(app.state.show_manual);
    ui_.click("⚙", draw());
    EXPECT_TRUE(app.state.show_settings);
    ui_.click("↩ Wiederherstellen", draw());
    EXPECT_TRUE(app.state.restore.show_restore);
}

TEST_F(MainWindow, TypingANameRenamesTheTab) {
    App& app = open({profile("A"), profile("B")});
    ui_.replace_text("##profile_name", "Fotos 写真", draw());
    EXPECT_EQ(app.state.profiles[0].config.name, "Fotos 写真");
    // The tabs are submitted before the name field, so a name typed in one frame reaches the tab
    // label in the next.
    frames(1);
    EXPECT_NE(ui_.find("Fotos 写真##tab0"), nullptr);
    // An emptied name shows as "Backup {n}" while the name itself stays empty.
    ui_.replace_text("##profile_name", "", draw());
    frames(1);
    EXPECT_EQ(app.state.profiles[0].config.name, "");
    EXPECT_NE(ui_.find("Backup 1##tab0"), nullptr);
    // A name with "##" in it is shown whole.
    ui_.replace_text("##profile_name", "a##b", draw());
    frames(1);
    // ImGui hides a label from "##" on. The zero width space U+200B between the two signs breaks
    // that marker, so the name is drawn in full and looks unchanged.
    EXPECT_TRUE(ui_.shows("a#\u200B#b"));
}

TEST_F(MainWindow, TabsSelectAndPlusAddsAndShowsANewTab) {
    App& app = open({profile("A"), profile("B")});
    ui_.click("B##tab1", draw());
    EXPECT_EQ(app.state.selected_tab, 1u);
    ui_.click("+", draw());
    ASSERT_EQ(app.state.profiles.size(), 3u);
    EXPECT_EQ(app.state.selected_tab, 2u);
    frames(1);
    EXPECT_NE(ui_.find("Neues Backup##tab2"), nullptr);
    // The page shows the new profile, with its own combo id.
    EXPECT_NE(ui_.find("##backup_mode_2"), nullptr);
    EXPECT_EQ(test_tree::read_file(store_.path()).find("Neues Backup"), std::string::npos);  // not saved
}

TEST_F(MainWindow, DeleteButtonOnlyWithTwoOrMoreTabs) {
    App& app = open({profile("A")});
    EXPECT_EQ(ui_.find("🗑##delete_tab"), nullptr);
    ui_.click("+", draw());
    // The button depends on the number of profiles, which the click has just raised from one to
    // two; a further frame draws the row with the new count.
    frames(1);
    const auto* bin = ui_.find("🗑##delete_tab");
    ASSERT_NE(bin, nullptr);
    EXPECT_GT(bin->bb.Max.x, 800 - 40);  // at the right edge

    // Its hover text, then the deletion of the shown (new, last) tab, saved at once.
    ui_.click("🗑##delete_tab", draw());
    ASSERT_EQ(app.state.profiles.size(), 1u);
    // Tab 1 was selected and is gone, so the selection has to move back to 0 to stay within the
    // one profile left.
    EXPECT_EQ(app.state.selected_tab, 0u);
    auto saved = parse_config(test_tree::read_file(store_.path()));
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(saved->backups.size(), 1u);
    EXPECT_EQ(saved->backups[0].name, "A");
}

// The log does not see a tooltip's text (it has no widget with an id), so its window is
// measured against the text instead.
TEST_F(MainWindow, DeleteButtonShowsItsHoverText) {
    open({profile("A"), profile("B")});
    ASSERT_NE(ui_.find("🗑##delete_tab"), nullptr);
    const ImVec2 bin = ui_.find("🗑##delete_tab")->bb.GetCenter();
    // ImGui keeps windows in its list after they stop being drawn, so the name alone is not
    // enough: Active tells whether the window is in use in the current frame. The cast on the last
    // return gives both returns the same type, which the lambda's deduced return type needs.
    auto tooltip = [] {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string_view(w->Name).starts_with("##Tooltip") && w->Active) return w;
        return static_cast<ImGuiWindow*>(nullptr);
    };
    // Checked before the mouse moves, so that the tooltip found later must come from hovering.
    EXPECT_EQ(tooltip(), nullptr);
    ImGui::GetIO().MousePos = bin;
    // ImGui takes a window's content size from what the frame before laid out, so a new tooltip
    // needs more than one frame before its width can be compared.
    frames(3);
    const ImGuiWindow* shown = tooltip();
    ASSERT_NE(shown, nullptr);
    EXPECT_FLOAT_EQ(shown->ContentSize.x, ImGui::CalcTextSize("Diesen Reiter löschen").x);
}

TEST_F(MainWindow, WithoutProfilesOnlyHeaderPlusAndSave) {
    open({});
    // The match is exact, so it also proves that neither the delete button nor a field of the
    // profile page is submitted.
    EXPECT_THAT(raw_labels(ui_), ElementsAre("?", "📖", "⚙", "↩ Wiederherstellen", "+",
                                             "ALLE Konfigurationen speichern##save_all"));
    ui_.click("ALLE Konfigurationen speichern##save_all", draw());
    auto saved = parse_config(test_tree::read_file(store_.path()));
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->backups.empty());
}

TEST_F(MainWindow, CombosSetTheEnums) {
    App& app = open({profile("A")});
    ui_.click("##backup_mode_0", draw());
    // The click only opens the list. Its entries are submitted in the following frame, and until
    // then there is no "Inkrementell" to click.
    frames(1);
    ui_.click("Inkrementell", draw());
    EXPECT_EQ(app.state.profiles[0].config.backup_mode, BackupMode::Incremental);
    frames(1);
    EXPECT_TRUE(ui_.shows("Inkrementell"));

    ui_.click("##interval_unit", draw());
    frames(1);
    ui_.click("Stunden", draw());
    EXPECT_EQ(app.state.profiles[0].config.interval_unit, IntervalUnit::Hours);

    ui_.click("##backup_mode_0", draw());
    frames(1);
    ui_.click("Vollständig", draw());
    EXPECT_EQ(app.state.profiles[0].config.backup_mode, BackupMode::Full);
}

TEST_F(MainWindow, FormFieldsCheckboxAndFolderPicker) {
    App& app = open({profile("A")});
    // Sizes are in points at the harness's scale. The four text fields share one size, while the
    // interval and keep fields are narrower at 100.
    for (const char* field : {"##source_path", "##destination_path", "##destination_path_alt", "##exceptions"}) {
        const auto* item = ui_.find(field);
        ASSERT_NE(item, nullptr) << field;
        EXPECT_FLOAT_EQ(item->bb.GetWidth(), 400.0f) << field;
        EXPECT_FLOAT_EQ(item->bb.GetHeight(), 24.0f) << field;
    }
    ASSERT_NE(ui_.find("##interval_value"), nullptr);
    EXPECT_FLOAT_EQ(ui_.find("##interval_value")->bb.GetWidth(), 100.0f);

    ui_.replace_text("##interval_value", "abc", draw());
    EXPECT_EQ(app.state.profiles[0].config.interval_value, "abc");  // kept as typed
    ui_.click("Dateien aus .gitignore ignorieren##use_gitignore", draw());
    // profile() leaves this option at its default, which is on, so the first click turns it off.
    // The verify option below starts off and is turned on.
    EXPECT_FALSE(app.state.profiles[0].config.use_gitignore);
    ui_.click("Archiv nach jedem Backup prüfen##verify_after_backup", draw());
    EXPECT_TRUE(app.state.profiles[0].config.verify_after_backup);
    ASSERT_NE(ui_.find("##keep_backups"), nullptr);
    EXPECT_FLOAT_EQ(ui_.find("##keep_backups")->bb.GetWidth(), 100.0f);
    ui_.replace_text("##keep_backups", "3", draw());
    EXPECT_EQ(app.state.profiles[0].config.keep_backups, 3u);
    ui_.replace_text("##keep_backups", "-2", draw());  // a count is never negative
    EXPECT_EQ(app.state.profiles[0].config.keep_backups, 3u);

    // A chosen folder replaces the field; a cancel leaves it.
    picked_ = path_from_text("/mnt/Sicherung/Ordner ß");
    ui_.click("📂##pick_destination_alt", draw());
    EXPECT_EQ(app.state.profiles[0].config.destination_path_alt, "/mnt/Sicherung/Ordner ß");
    picked_.reset();
    ui_.click("📂##pick_source", draw());
    EXPECT_EQ(app.state.profiles[0].config.source_path, "/data/src");
    picked_ = fs::path("/picked");
    ui_.click("📂##pick_destination", draw());
    EXPECT_EQ(app.state.profiles[0].config.destination_path, "/picked");
}

TEST_F(MainWindow, StartShowsStopRunningStatusAndProgressUntilTheOneOffRunEnds) {
    App& app = open({profile("A")});
    EXPECT_TRUE(ui_.shows("Letztes Backup: Nie"));
    EXPECT_EQ(ui_.find("##progress"), nullptr);

    ui_.click("▶ Backup starten##start_backup", draw());
    // The flag is set by the click itself: the worker body is still waiting in pending_ here.
    EXPECT_TRUE(app.state.profiles[0].is_running.get());
    frames(1);
    EXPECT_NE(ui_.find("⏹ Backup stoppen##stop_backup"), nullptr);
    EXPECT_EQ(ui_.find("▶ Backup starten##start_backup"), nullptr);
    EXPECT_TRUE(ui_.shows("🟢 Backup läuft..."));
    EXPECT_NE(ui_.find("##progress"), nullptr);
    EXPECT_TRUE(ui_.shows("[")) << "log line of the start";
    EXPECT_TRUE(ui_.shows("Backup gestartet"));

    // The worker's one run ends; the start button comes back without a click.
    run_workers();
    EXPECT_EQ(runs_, 1);
    // Put in by hand so that the label can be compared with a fixed text instead of the current
    // time.
    app.state.profiles[0].last_backup.set("15.12.2026 10:11:12");
    frames(1);
    EXPECT_NE(ui_.find("▶ Backup starten##start_backup"), nullptr);
    EXPECT_TRUE(ui_.shows("🔴 Backup gestoppt"));
    EXPECT_TRUE(ui_.shows("Letztes Backup: 15.12.2026 10:11:12"));
}

TEST_F(MainWindow, StopButtonStopsTheProfile) {
    App& app = open({profile("A")});
    // Sets the flag without a worker, so the test covers only what the stop button does to the
    // profile.
    app.state.profiles[0].is_running.set(true);
    frames(1);
    ui_.click("⏹ Backup stoppen##stop_backup", draw());
    EXPECT_FALSE(app.state.profiles[0].is_running.get());
    frames(1);
    EXPECT_TRUE(ui_.shows("Backup gestoppt"));
    EXPECT_NE(ui_.find("▶ Backup starten##start_backup"), nullptr);
}

TEST_F(MainWindow, ProgressIsClampedForShowing) {
    App& app = open({profile("A")});
    app.state.profiles[0].is_running.set(true);
    // NaN needs its own case because comparisons with it are false, so an ordinary clamp to 0..1
    // would let it through.
    const std::vector<std::pair<float, std::string>> cases = {
        {-0.5f, "0%"}, {0.0f, "0%"}, {0.42f, "42%"}, {1.0f, "100%"}, {7.0f, "100%"},
        {std::numeric_limits<float>::quiet_NaN(), "0%"}};
    for (const auto& [value, shown] : cases) {
        app.state.profiles[0].progress.set(value);
        frames(1);
        EXPECT_TRUE(ui_.shows(shown)) << value;
        // The line above is not enough for -0.5: an unclamped "-50%" also contains "0%". The raw
        // values must therefore be absent too.
        EXPECT_FALSE(ui_.shows("-50%") || ui_.shows("700%")) << value;
    }
}

TEST_F(MainWindow, LogShowsLinesInAnAreaAtMost200HighDrawingOnlyTheVisibleOnes) {
    App& app = open({profile("A")});
    for (int i = 0; i < 3; ++i) append_log(app.state.profiles[0].logs, "Zeile " + std::to_string(i));
    frames(2);
    EXPECT_TRUE(rendered_in_order(ui_.rendered_text(), {"Logs", "Zeile 0", "Zeile 1", "Zeile 2"}));

    // The name of an ImGui child window contains its parent's name and its own id, so the area is
    // found by the part after the slash.
    auto area = [] {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string_view(w->Name).find("/log_lines_") != std::string_view::npos && w->Active) return w;
        return static_cast<ImGuiWindow*>(nullptr);
    };
    ASSERT_NE(area(), nullptr);
    // A line height with spacing counts the gap below each line, and the last line has none. With
    // 16 point text and a gap of 4, three lines give 3 * 20 - 4 = 56.
    EXPECT_NEAR(area()->Size.y, 3 * ImGui::GetTextLineHeightWithSpacing() - ImGui::GetStyle().ItemSpacing.y, 0.5f);
    // While text is being logged, ImGui's list clipper lays out every row, so capture has to be
    // off before vertices are counted.
    ui_.capture_text(false);
    frames(1);
    // The baseline for three lines, compared below with the count for two thousand.
    const int few_vertices = area()->DrawList->VtxBuffer.Size;

    for (int i = 3; i < 2000; ++i) append_log(app.state.profiles[0].logs, "Zeile " + std::to_string(i));
    frames(2);
    ASSERT_NE(area(), nullptr);
    EXPECT_LE(area()->Size.y, 200.0f);
    EXPECT_GT(area()->Size.y, 150.0f);
    EXPECT_EQ(area()->Scroll.y, 0.0f);  // the view does not follow new lines
    // Only the rows in view are laid out: about a dozen lines' worth, not two thousand.
    EXPECT_LT(area()->DrawList->VtxBuffer.Size, few_vertices * 8);
}

TEST_F(MainWindow, ThemeFollowsTheSettingEveryFrame) {
    App& app = open({profile("A")}, AppSettings{.theme = Theme::Light});
    // Copied by value, since the next frames overwrite the style in place. The frames run by open
    // have already applied the light theme.
    const ImVec4 light = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    app.state.settings.theme = Theme::System;
    frames(1);
    const ImVec4 system = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    // x is the red channel, from 0 to 1. For the window background it is enough to tell a light
    // look from a dark one.
    EXPECT_GT(light.x, 0.5f);
    EXPECT_LT(system.x, 0.5f);  // System shows the dark look
    // A language change shows from the next frame on.
    app.state.settings.language = Language::English;
    frames(1);
    EXPECT_TRUE(ui_.shows("Save All"));
}

}  // namespace

namespace {

// Returns the first window in use whose name contains the given part, or null when there is none,
// so callers check the result before relying on it.
ImGuiWindow* active_child(std::string_view name_part) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string_view(w->Name).find(name_part) != std::string_view::npos && w->Active) return w;
    return nullptr;
}

}  // namespace

// The group frames take their heights from the frame before. If skipped contents were measured as
// empty, a frame out of sight would shrink, and the page's length and scroll position would shift
// with it. The heights seen in the tall window are therefore the reference for each later
// position.
TEST_F(MainWindow, GroupFramesScrolledOutOfSightKeepTheirHeights) {
    App& app = open({profile("A")});
    for (int i = 0; i < 20; ++i) append_log(app.state.profiles[0].logs, "Zeile " + std::to_string(i));
    // Without the text log the toolkit skips the contents of children out of sight.
    ui_.capture_text(false);
    frames(4);
    const std::vector<const char*> names = {"/configuration_frame_", "/backup_control_frame_", "/log_frame_"};
    // Filled in the order of names, so the same index refers to the same frame in both lists.
    std::vector<float> heights;
    for (const char* name : names) {
        ASSERT_NE(active_child(name), nullptr) << name;
        heights.push_back(active_child(name)->Size.y);
    }
    // Measured at another scroll offset, a height may round to the next point.
    auto expect_heights = [&] {
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_NEAR(active_child(names[i])->Size.y, heights[i], 1.0f) << names[i];
    };

    // A short window: the page scrolls, the log frame lies below its bottom.
    ImGui::GetIO().DisplaySize = ImVec2(800, 160);
    frames(4);
    expect_heights();
    // Scrolled to the end: the configuration frame lies above its top.
    ImGuiWindow* page = active_child("/profile_page_");
    ASSERT_NE(page, nullptr);
    // ImGui applies a requested scroll position when the window is next begun, so it takes effect
    // only in the frames that follow.
    ImGui::SetScrollY(page, page->ScrollMax.y);
    frames(4);
    // Makes sure that the configuration frame really is out of sight, its bottom edge above the
    // page's top; otherwise the height check after it would prove nothing.
    EXPECT_LT(active_child(names[0])->Pos.y + heights[0], page->Pos.y);
    expect_heights();
    ImGui::SetScrollY(page, 0.0f);
    // One frame only: the heights have to be right at once when the frames come back into view,
    // not after settling again.
    frames(1);
    expect_heights();
}
