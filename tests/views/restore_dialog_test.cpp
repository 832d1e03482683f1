/*
 * Tests the restore dialog by drawing it in a UI harness, clicking and typing in it, and checking
 * the rendered text, the items and the `RestoreState` behind them. The fixture's `draw` turns the
 * requests the dialog returns into counters, so a click on start or verify runs no job by itself.
 * Tests that need the job call `start_restore` or `start_verify` afterwards with a launcher that
 * runs the body on the spot, then draw again to see the log. State changed from outside becomes
 * visible after further frames, which is why nearly every step is followed by `frames()`. The last
 * test packs real archives and restores from them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <expected>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/restore_job.h"
#include "app/verify_job.h"
#include "app/views/secondary_windows.h"
#include "archive/writer.h"
#include "platform/output_file.h"
#include "support/tree.h"
#include "text_checks.h"
#include "ui_harness.h"

namespace fs = std::filesystem;
using test_tree::TempDir;

namespace {

// A path that no text can spell: a byte that is not UTF-8 on Linux, a lone surrogate on
// Windows.
fs::path not_text_path() {
#ifdef _WIN32
    return fs::path(std::wstring(L"/srv/caf") + static_cast<wchar_t>(0xD800));
#else
    // 0xE9 opens a three-byte UTF-8 sequence, and the string ends before the two bytes that would
    // have to follow it.
    return fs::path("/srv/caf\xE9");
#endif
}

// GoogleTest builds a new fixture for each test, so the counters start at zero and no folder or
// log carries over. `draw` captures `this` and reads `state` anew in each frame; a test may
// therefore change `state` directly between frames.
class RestoreDialog : public testing::Test {
protected:
    RestoreDialog() {
        state.show_restore = true;
        // The folder listing and the headers are read at once, within the frame.
        state.read_launch = [](std::function<void()> body) { body(); };
        // Returns whatever `picked` holds at the moment of the click, so a test sets `picked`
        // first; `nullopt` plays the cancelled picker.
        services.pick_folder = [this] {
            ++picks;
            return picked;
        };
        services.open_url = [](std::string_view) {};
        // Drawn while shown, as the frame routine does.
        draw = [this] {
            // Requests are counted but not acted on: `show_restore` stays true after a close
            // request, so the dialog keeps being drawn until a test clears the flag.
            if (!state.show_restore) return;
            const RestoreDialogRequests r = draw_restore_dialog(state, services);
            start_requests += r.start;
            close_requests += r.close;
            verify_requests += r.verify;
        };
    }

    // Dear ImGui lays out windows from sizes measured in earlier frames, so a single frame after a
    // change may not show the final layout.
    void frames(int n = 3) {
        for (int i = 0; i < n; ++i) ui.frame(draw);
    }

    // Looks the label up with `find` first and with `find_raw` second, which lets callers pass ids
    // such as `##backup_folder` too. A missing item records a failure without ending the test.
    const UiHarness::Item& item(std::string_view label) {
        const UiHarness::Item* found = ui.find(label);
        if (!found) found = ui.find_raw(label);
        EXPECT_NE(found, nullptr) << "no item " << label;
        // Static, because the function returns a reference that has to outlive the call.
        static const UiHarness::Item none{};
        return found ? *found : none;
    }

    UiHarness ui;
    RestoreState state;
    ViewServices services;
    std::optional<fs::path> picked;
    int picks = 0;
    int start_requests = 0;
    int close_requests = 0;
    int verify_requests = 0;
    UiHarness::Draw draw;
    TempDir temp;
};

TEST_F(RestoreDialog, ShowsTheListStartButtonAndMessagesForTheFolderFields) {
    // Three of the four files count as archives; `notes.txt` must not appear in the "3 Archive
    // gefunden:" total.
    test_tree::make_tree(temp / "archives", {{"Docs_2024-01-15_10-30-00.7z", ""},
                                             {"Docs_2024-01-14_23-59-59.7z", ""},
                                             {"X_2024-01-15_10-30-00_INCR.7z", ""},
                                             {"notes.txt", ""}});
    // Not an empty folder: `a_b.7z` has the right extension but no date in its name, and the last
    // case expects it to be left out of the backups.
    test_tree::make_tree(temp / "empty", {{"a_b.7z", ""}});
    const std::string archives = (temp / "archives").string();
    const std::string target = (temp / "target").string();

    struct Case {
        std::string source;
        std::string target;
        bool start_enabled;
        std::vector<std::string> list;  // what the list section shows; none: no section
    };
    // Start depends on both fields being filled, not on what the folder holds: a missing folder
    // and one without backups still leave the button enabled. The third case also fixes the list
    // order, with the `[INKR]` entry first and then the two `[VOLL]` entries, earlier date first.
    const std::vector<Case> cases = {
        {"", "", false, {}},
        {"", target, false, {}},
        {archives, "", false,
         {"3 Archive gefunden:", "• [INKR] 2024-01-15 10-30-00 - X_2024-01-15_10-30-00_INCR.7z",
          "• [VOLL] Docs 2024-01-14 - Docs_2024-01-14_23-59-59.7z",
          "• [VOLL] Docs 2024-01-15 - Docs_2024-01-15_10-30-00.7z"}},
        {archives, target, true, {"3 Archive gefunden:"}},
        {(temp / "missing").string(), target, true, {"Fehler beim Lesen des Ordners"}},
        {(temp / "empty").string(), target, true, {"Keine Backup-Archive gefunden (.7z)"}},
    };
    // All cases run on the same dialog, so each one also checks that the list or message of the
    // case before has been replaced.
    for (const Case& c : cases) {
        SCOPED_TRACE("source '" + c.source + "', target '" + c.target + "'");
        state.restore_source = c.source;
        state.restore_target = c.target;
        frames();
        const std::string& text = ui.rendered_text();
        EXPECT_TRUE(appears_in_order(text, {"Backup-Quelle auswählen", "Backup-Ordner:", "Zielordner:"})) << text;
        if (c.list.empty()) {
            EXPECT_FALSE(ui.shows("Gefundene Backups:"));
        } else {
            // The heading goes in front of the case's lines, so the check covers their order below
            // it as well as their presence.
            std::vector<std::string> expected = {"Gefundene Backups:"};
            expected.insert(expected.end(), c.list.begin(), c.list.end());
            EXPECT_TRUE(appears_in_order(text, expected)) << text;
        }
        // Start is greyed out exactly when the case says so, while close stays usable in every
        // case and no log shows before a run.
        EXPECT_EQ(UiHarness::disabled(item("↩ Wiederherstellen")), !c.start_enabled);
        EXPECT_FALSE(UiHarness::disabled(item("Schließen")));
        EXPECT_FALSE(ui.shows("Log:"));
    }
}

TEST_F(RestoreDialog, ButtonsRequestStartAndCloseOnlyWhenUsable) {
    frames();
    ui.click("↩ Wiederherstellen", draw);  // greyed out: no effect
    EXPECT_EQ(start_requests, 0);
    // Closing needs no folders. Since the request is merely counted, the dialog is still there for
    // the second half of the test.
    ui.click("Schließen", draw);
    EXPECT_EQ(close_requests, 1);

    state.restore_source = temp.path().string();
    state.restore_target = (temp / "target").string();
    frames();
    ui.click("↩ Wiederherstellen", draw);
    EXPECT_EQ(start_requests, 1);
    // Still one from before: the start click must not ask for closing as well.
    EXPECT_EQ(close_requests, 1);
}

TEST_F(RestoreDialog, TypingTheBackupFolderListsItsArchives) {
    test_tree::make_tree(temp / "b", {{"Docs_2024-01-15_10-30-00.7z", ""}});
    frames();
    // The click gives the text field the focus; without it the characters queued next would go
    // nowhere.
    ui.click_at(item("##backup_folder").bb.GetCenter(), draw);
    ImGui::GetIO().AddInputCharactersUTF8((temp / "b").string().c_str());
    // Queued characters reach the field when a later frame is drawn, and the listing for the new
    // folder appears within these two frames.
    frames(2);
    EXPECT_EQ(state.restore_source, (temp / "b").string());
    EXPECT_TRUE(ui.shows("1 Archive gefunden:")) << ui.rendered_text();
    EXPECT_TRUE(ui.shows("• [VOLL] Docs 2024-01-15 - Docs_2024-01-15_10-30-00.7z"));
    // Typing in one field must leave the other alone.
    EXPECT_EQ(state.restore_target, "");
}

TEST_F(RestoreDialog, PickerFillsItsFieldAndCancelLeavesIt) {
    struct Case {
        const char* button;
        std::optional<fs::path> picked;
        std::string source;
        std::string target;
    };
    // The two buttons show the same icon and differ only in the id after `##`. Each case names
    // both fields' expected contents, so a path landing in the wrong field fails.
    const std::vector<Case> cases = {
        {"📂##backup_folder", fs::path("/media/backups"), "/media/backups", "/old/target"},
        {"📂##target_folder", fs::path("/home/ich/Wiederhergestellt"), "/old/source", "/home/ich/Wiederhergestellt"},
        {"📂##backup_folder", std::nullopt, "/old/source", "/old/target"},
        {"📂##target_folder", std::nullopt, "/old/source", "/old/target"},
        // Bytes that are no text show as the replacement character.
        {"📂##target_folder", not_text_path(), "/old/source", "/srv/caf\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Both fields are reset to known old values, which makes an unwanted write visible and
        // undoes the case before.
        state.restore_source = "/old/source";
        state.restore_target = "/old/target";
        picked = c.picked;
        picks = 0;
        frames();
        ui.click_at(item(c.button).bb.GetCenter(), draw);
        // The picker is asked exactly once per click, also when it is cancelled.
        EXPECT_EQ(picks, 1);
        EXPECT_EQ(state.restore_source, c.source);
        EXPECT_EQ(state.restore_target, c.target);
    }
}

TEST_F(RestoreDialog, RunningRestoreShowsProgressInsteadOfButtons) {
    // The flag is set by hand, so the running view can be examined without a job that might end in
    // between.
    state.restore_running.set(true);
    struct Case {
        float progress;
        const char* shown;
    };
    // Values outside 0 to 1 are held at the ends: 1.5 shows 100% and -0.25 shows 0%. NaN needs its
    // own handling, since its comparisons are false and a plain clamp would let it through; it has
    // to show 0%.
    for (const Case c : {Case{0.0f, "0%"}, Case{0.42f, "42%"}, Case{1.0f, "100%"}, Case{1.5f, "100%"},
                         Case{-0.25f, "0%"}, Case{std::numeric_limits<float>::quiet_NaN(), "0%"}}) {
        SCOPED_TRACE(c.progress);
        state.restore_progress.set(c.progress);
        frames();
        EXPECT_TRUE(ui.shows("🔄 Wiederherstellung läuft..."));
        EXPECT_TRUE(ui.shows(c.shown)) << ui.rendered_text();
        // While running, the buttons are gone altogether, not just greyed out.
        EXPECT_EQ(ui.find("↩ Wiederherstellen"), nullptr);
        EXPECT_EQ(ui.find("Schließen"), nullptr);
    }
    state.restore_running.set(false);
    frames();
    EXPECT_FALSE(ui.shows("Wiederherstellung läuft"));
    EXPECT_NE(ui.find("Schließen"), nullptr);
}

TEST_F(RestoreDialog, StartedRestoreLeavesItsLogInTheDialog) {
    test_tree::make_tree(temp / "b", {{"Docs_2024-01-15_10-30-00.7z", ""}});
    state.restore_source = (temp / "b").string();
    state.restore_target = (temp / "t").string();
    frames();
    EXPECT_FALSE(ui.shows("Log:"));
    // The click does no more than raise the request; the restore itself is started by the call
    // below.
    ui.click("↩ Wiederherstellen", draw);
    ASSERT_EQ(start_requests, 1);

    // As the frame routine does after drawing; the worker runs to its end at once.
    const Extractor extractor = [](const fs::path&, const fs::path&,
                                   sevenz::WrittenPaths&, const ExtractChoice&) -> std::expected<void, sevenz::ArchiveError> { return {}; };
    // This extractor reports success without reading or writing anything, so the empty .7z file is
    // enough to bring the log to its closing line.
    start_restore(state, extractor, [](std::function<void()> body) { body(); });
    frames();
    const std::string& text = ui.rendered_text();
    EXPECT_TRUE(appears_in_order(text, {"Log:", "Wiederherstellung gestartet", "1 Archive gefunden",
                                        "Erfolgreich entpackt", "Wiederherstellung abgeschlossen"}))
        << text;
    // The start button's return shows that the job has cleared its running flag.
    EXPECT_NE(ui.find("↩ Wiederherstellen"), nullptr);

    // Closed and opened again: folders and log are still there.
    state.show_restore = false;
    // With `show_restore` false the draw function returns at once, so one frame is enough for the
    // dialog's text to vanish.
    frames(1);
    EXPECT_FALSE(ui.shows("Log:"));
    state.show_restore = true;
    frames();
    EXPECT_EQ(state.restore_source, (temp / "b").string());
    EXPECT_TRUE(ui.shows("Wiederherstellung abgeschlossen"));
}

TEST_F(RestoreDialog, LongLogAndListScrollWithinTheirAreas) {
    test_tree::Tree many;
    // The numbers 10 to 59 stand where the day belongs and yield 50 names. Those above 31 are no
    // calendar days, yet the expected total of 50 includes them.
    for (int i = 10; i < 60; ++i) many.push_back({"S_2024-01-" + std::to_string(i) + "_00-00-00.7z", ""});
    test_tree::make_tree(temp / "many", many);
    state.restore_source = (temp / "many").string();
    // The lines are put straight into the state, as no job is needed to fill the log.
    state.restore_log.update([](LogLines& lines) {
        for (int i = 0; i < 5000; ++i) lines.push_back("[10:00:00] Zeile " + std::to_string(i) + ".");
    });
    frames();
    EXPECT_TRUE(ui.shows("50 Archive gefunden:"));
    EXPECT_TRUE(ui.shows("Zeile 0."));
    // (The text log draws every line, clipped or not, so the heights tell.) The list area
    // takes its full 200 points and no more: between the target field and the buttons lie
    // only the heading, the closed file section, gaps and separators besides it.
    const float between = item("Schließen").bb.Min.y - item("##target_folder").bb.Max.y;
    // Together the two bounds allow 200 to 320 points: the full list area plus at most 120 for
    // everything else between field and buttons.
    EXPECT_GT(between, 200.0f);
    EXPECT_LT(between, 200.0f + 120.0f);
    // The log area is bounded too: the whole dialog fits the 600-point main window.
    const ImGuiWindow* window = ImGui::FindWindowByName("###restore_dialog");
    ASSERT_NE(window, nullptr);
    // `ContentSizeIdeal` is the room the content would like to have. Checking it besides the
    // window size rules out a window that fits only because its content is cut off.
    EXPECT_LT(window->ContentSizeIdeal.y, 600.0f);
    EXPECT_LE(window->Size.y, 600.0f);
}

TEST_F(RestoreDialog, VerifyNeedsOnlyTheBackupFolderAndLeavesItsResultInTheLog) {
    frames();
    // With no backup folder set, verification is greyed out and the click below has no effect.
    EXPECT_TRUE(UiHarness::disabled(item("Überprüfen")));
    ui.click("Überprüfen", draw);
    EXPECT_EQ(verify_requests, 0);

    // The name makes the file count as a backup while its content cannot be read as an archive, so
    // verification has one archive to report as faulty.
    test_tree::make_tree(temp / "b", {{"Docs_2024-01-15_10-30-00.7z", "not an archive"}});
    state.restore_source = (temp / "b").string();
    frames();
    // The target field is still empty: that blocks the restore but not the verification.
    EXPECT_TRUE(UiHarness::disabled(item("↩ Wiederherstellen")));
    ui.click("Überprüfen", draw);
    ASSERT_EQ(verify_requests, 1);

    // While it runs, neither restore nor another verification can start.
    state.verify_running.set(true);
    frames();
    EXPECT_TRUE(ui.shows("🔄 Überprüfung läuft..."));
    EXPECT_EQ(ui.find("Überprüfen"), nullptr);
    EXPECT_EQ(ui.find("↩ Wiederherstellen"), nullptr);

    // As the frame routine does after drawing; the worker runs to its end at once.
    start_verify(state, [](std::function<void()> body) { body(); });
    frames();
    EXPECT_FALSE(state.verify_running.get());
    const std::string& text = ui.rendered_text();
    EXPECT_TRUE(appears_in_order(text, {"Log:", "Überprüfung gestartet", "1 Archive gefunden", "Fehler: ",
                                        "Überprüfung fehlgeschlagen: 1 von 1 Archiven fehlerhaft"}))
        << text;
    EXPECT_NE(ui.find("Überprüfen"), nullptr);
}

}  // namespace

namespace {

// Packs files (name, content) into a real archive with the program's writer.
void pack_archive(const fs::path& archive, const fs::path& scratch,
                  const std::vector<std::pair<std::string, std::string>>& files) {
    // The writer takes paths of files on disk, so each content is first written below `scratch`
    // and paired with the name it gets in the archive.
    std::vector<sevenz::PackInput> inputs;
    for (const auto& [name, content] : files) {
        const fs::path file = scratch / test_tree::utf8_path(name);
        fs::create_directories(file.parent_path());
        test_tree::write_file(file, content);
        inputs.push_back({file, name});
    }
    auto out = OutputFile::create_or_truncate(archive);
    // A failed ASSERT leaves just this helper, not the calling test, and requires the function to
    // return void.
    ASSERT_TRUE(out);
    auto writer = sevenz::ArchiveWriter::open(std::move(*out));
    ASSERT_TRUE(writer);
    writer->add_files(inputs, {});
    ASSERT_TRUE(writer->finish());
}

}  // namespace

// A point in the middle of a chain and one folder of it, picked in the dialog: the restore
// writes that folder as it was then, and nothing else.
TEST_F(RestoreDialog, PickedPointAndFolderRestoreExactlyThat) {
    // Three runs form the chain: the first holds all files, the second changes `docs/a.txt` and
    // `photos/p.jpg`, the third changes `docs/a.txt` again. The digit in each file tells which run
    // it came from.
    const fs::path backups = temp / "b";
    fs::create_directories(backups);
    const std::vector<std::pair<std::string, bool>> runs = {
        {"Docs_2024-01-01_10-00-00", true}, {"Docs_2024-01-02_10-00-00", false}, {"Docs_2024-01-03_10-00-00", false}};
    pack_archive(backups / (runs[0].first + ".7z"), temp / "s0", {{"docs/a.txt", "1"}, {"docs/sub/b.txt", "1"}, {"photos/p.jpg", "1"}});
    pack_archive(backups / (runs[1].first + ".7z"), temp / "s1", {{"docs/a.txt", "2"}, {"photos/p.jpg", "2"}});
    pack_archive(backups / (runs[2].first + ".7z"), temp / "s2", {{"docs/a.txt", "3"}});
    // Each archive gets a side file whose name marks it as full or incremental; here the first is
    // full and the other two build on it.
    for (const auto& [stem, full] : runs) test_tree::write_file(backups / (stem + (full ? ".FULL.json" : ".INCR.json")), "{}");
    state.restore_source = backups.string();
    state.restore_target = (temp / "t").string();
    frames();

    // Picks the second archive as the point to restore. The file section's heading then names that
    // point and counts 2 archives, leaving the third out.
    ui.click("• [VOLL] Docs 2024-01-02 - Docs_2024-01-02_10-00-00.7z", draw);
    frames();
    ui.click("Dateien auswählen – Stand von Docs_2024-01-02_10-00-00.7z (2 Archive)", draw);
    frames();
    // Six entries come from merging the first two archives: `docs/`, `docs/a.txt`, `docs/sub/`,
    // `docs/sub/b.txt`, `photos/` and `photos/p.jpg`. The three files hold one byte each, hence 3
    // bytes; a replaced file is counted once.
    EXPECT_TRUE(ui.shows("Nichts markiert: alle 6 Einträge (3 Bytes) werden wiederhergestellt")) << ui.rendered_text();
    ui.click("docs/", draw);
    frames();
    EXPECT_TRUE(ui.shows("Nur die markierten Dateien und Ordner werden wiederhergestellt"));
    ui.click("↩ Wiederherstellen", draw);
    ASSERT_EQ(start_requests, 1);
    start_restore(state, default_extractor(), [](std::function<void()> body) { body(); });
    // `a.txt` must read 2, from the picked run and not 3 from the later one. `sub/b.txt` is absent
    // from the second archive and so comes from the first. `photos/` was not marked and must not
    // appear at all.
    EXPECT_EQ(test_tree::read_tree(temp / "t"),
              (test_tree::Tree{{"docs/", test_tree::dir}, {"docs/a.txt", "2"}, {"docs/sub/", test_tree::dir}, {"docs/sub/b.txt", "1"}}));
    frames();
    EXPECT_TRUE(ui.shows("Wiederherstellungspunkt Docs_2024-01-02_10-00-00.7z: 2 von 3 Archiven"));
}
