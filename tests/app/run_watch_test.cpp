/*
 * Feeds run outcomes into profiles and checks what reaches the desktop: the notices from poll, the
 * tray state, the tab a notice leads to and the words shown. A poll depends on the polls before
 * it, so the order of reports and polls within a test matters. Two tests set outcomes by hand with
 * report_outcome; two others start workers through start_backup and join their threads before
 * reading the final state.
 */
#include "app/run_watch.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/background_actions.h"
#include "app/backup_worker.h"
#include "app/desktop_texts.h"
#include "support/tree.h"
#include "worker_test_support.h"

namespace {

ProfileState named(std::string name) {
    ProfileState p;
    p.config.name = std::move(name);
    return p;
}

// One report followed by one poll: how the run ended, whether notifications are on at that poll,
// and the kind of notice expected, where nullopt means the poll must return nothing.
struct Step {
    RunResult result;
    const char* line;
    bool notifications;
    std::optional<NoticeKind> expected;
};

TEST(RunWatch, NotifiesTroubleOnceItsChangesAndTheRecoveryOnce) {
    using enum RunResult;
    // The rows form one sequence, not separate cases: the same watch and profile go through them
    // in order, so a row added in the middle changes what later ones see. Counting from 0, row 2
    // repeats row 1's error and is quiet, while row 11 repeats row 10's and is told, because row
    // 10 was polled with notifications off.
    const std::vector<Step> steps = {
        {succeeded, "", true, std::nullopt},                           // good news is no news
        {failed, "Fehler: Quellordner existiert nicht", true, NoticeKind::failed},
        {failed, "Fehler: Quellordner existiert nicht", true, std::nullopt},  // the same again: quiet
        {failed, "Fehler beim Finalisieren: voll", true, NoticeKind::failed},  // another error
        {skipped_files, "Warnung: a übersprungen: x", true, NoticeKind::skipped_files},
        {verification_failed, "Fehler: CRC", true, NoticeKind::verification_failed},
        {succeeded, "", true, NoticeKind::recovered},
        {succeeded, "", true, std::nullopt},
        {failed, "Fehler: A", false, std::nullopt},                    // off: taken in, not told
        {succeeded, "", true, std::nullopt},                           // ...so no recovery either
        {failed, "Fehler: B", false, std::nullopt},
        {failed, "Fehler: B", true, NoticeKind::failed},               // on again: the next failure is told
        {succeeded, "", false, std::nullopt},
        {failed, "Fehler: B", true, NoticeKind::failed},               // its recovery passed unseen
        {succeeded, "", true, NoticeKind::recovered},
    };
    std::vector<ProfileState> profiles = {named("Dokumente")};
    RunWatch watch;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        report_outcome(profiles[0].outcome, s.result, s.line);
        const std::vector<Notice> notices = watch.poll(profiles, s.notifications);
        if (!s.expected) {
            EXPECT_TRUE(notices.empty());
            continue;
        }
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].kind, *s.expected);
        EXPECT_EQ(notices[0].profile_name, "Dokumente");
        EXPECT_EQ(notices[0].first_error, *s.expected == NoticeKind::recovered ? "" : s.line);
        // Nothing new: nothing said.
        EXPECT_TRUE(watch.poll(profiles, s.notifications).empty());
    }
}

TEST(RunWatch, TrayStateAndTabsFollowTheProfiles) {
    std::vector<ProfileState> profiles = {named("A"), named("B"), named("C")};
    RunWatch watch;
    EXPECT_TRUE(watch.poll(profiles, true).empty());
    EXPECT_EQ(watch.tray_state(profiles), TrayState::idle);
    // The flag is set directly, with no worker behind it, so C stays running to the end of the
    // test.
    profiles[2].is_running.set(true);
    EXPECT_EQ(watch.tray_state(profiles), TrayState::running);

    report_outcome(profiles[1].outcome, RunResult::failed, "Fehler: x");
    const auto notices = watch.poll(profiles, true);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].profile_name, "B");
    // A failure outweighs a run in progress.
    EXPECT_EQ(watch.tray_state(profiles), TrayState::failed);

    // The notice finds its tab after a tab before it is gone, and nothing once its own is.
    EXPECT_EQ(watch.profile_index(profiles, notices[0].profile_key), 1u);
    // Erasing A shifts B from index 1 to 0. The notice holds a key instead of an index, and the
    // key has to stay with the profile while the vector moves its elements.
    profiles.erase(profiles.begin());
    EXPECT_EQ(watch.profile_index(profiles, notices[0].profile_key), 0u);
    profiles.erase(profiles.begin());
    EXPECT_EQ(watch.profile_index(profiles, notices[0].profile_key), std::nullopt);
    // With B its failure is gone as well, so the tray falls back to C's run.
    EXPECT_TRUE(watch.poll(profiles, true).empty());
    EXPECT_EQ(watch.tray_state(profiles), TrayState::running);
}

TEST(RunOutcome, RealRunsReportHowTheyEndedWithTheirFirstErrorLine) {
    const auto root = std::filesystem::path(testing::TempDir()) / "run_outcome";
    std::filesystem::remove_all(root);
    test_tree::make_tree(root / "src", {{"a.txt", "text"}});
    std::filesystem::create_directories(root / "dst");

    struct Case {
        const char* source;
        RunResult result;
        const char* first_error;
    };
    // The folder "missing" is not created under root, so that run fails on its source folder; src
    // holds one file.
    for (const Case c : {Case{"missing", RunResult::failed, "Fehler: Quellordner existiert nicht"},
                         Case{"src", RunResult::succeeded, ""}}) {
        SCOPED_TRACE(c.source);
        ProfileState p;
        p.config.source_path = (root / c.source).string();
        p.config.destination_path = (root / "dst").string();
        // Declared after p, so its destructor joins a worker that is still running before p is
        // destroyed.
        Threads threads;
        start_backup(p, {.run_backup = default_backup_runner(), .launch = threads.launcher()});
        threads.join_all();
        const RunOutcome outcome = p.outcome.get();
        EXPECT_EQ(outcome.count, 1u);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.first_error, c.first_error);
    }
}

TEST(BackgroundActions, StartAndStopAllTouchOnlyWhatNeedsItAndCloseHidesOnlyWhileRunning) {
    Threads threads;
    // The launcher keeps a pointer to threads, which therefore has to outlive it. The empty
    // run_backup leaves the workers with no files to copy.
    const WorkerServices services{.run_backup = [](const WorkerJob&) {}, .launch = threads.launcher()};
    AppState state;
    for (const char* source : {"/a", "/b"}) {
        ProfileState p = named(source);
        p.config.source_path = source;
        p.config.destination_path = "/d";
        // The interval puts each worker into a wait after its run, which keeps both alive until
        // stop_all.
        p.config.interval_value = "5";
        state.profiles.push_back(p);
    }
    EXPECT_FALSE(hides_on_close(state));
    state.settings.keep_running = true;
    EXPECT_FALSE(hides_on_close(state));  // nothing started: closing still ends the program

    start_backup(state.profiles[0], services);
    EXPECT_TRUE(hides_on_close(state));
    start_all(state, services);
    EXPECT_EQ(threads.started(), 2u);  // the running one was not started again
    // A refused second start could leave the thread count at 2 as well, so the log has to show
    // that none was attempted.
    EXPECT_THAT(log_texts(state.profiles[0].logs), testing::Not(testing::Contains("Backup läuft bereits!")));

    // Both workers are in their wait before the stop, so the stop line comes last.
    for (const ProfileState& p : state.profiles) {
        // The limit applies per profile: a worker that does not reach its wait ends the loop after
        // 30 seconds instead of holding it forever.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!testing::Value(log_texts(p.logs), testing::Contains("Warte 5 Minuten...")) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    stop_all(state);
    threads.join_all();
    for (const ProfileState& p : state.profiles) {
        EXPECT_FALSE(p.is_running.get());
        EXPECT_EQ(log_texts(p.logs).back(), "Backup gestoppt");
    }
    EXPECT_FALSE(hides_on_close(state));
}

TEST(DesktopTexts, NamesTheProfileInEveryLanguageAndItsScript) {
    const Notice failed{NoticeKind::failed, "Fotos", "Fehler: x", 1};
    const Notice recovered{NoticeKind::recovered, "Fotos", "", 1};
    for (int i = 0; i < kLanguageCount; ++i) {
        const auto language = static_cast<Language>(i);
        SCOPED_TRACE(std::string(config_text(language)));
        const DesktopTexts t = desktop_texts(language);
        for (const Notice& n : {failed, recovered, Notice{NoticeKind::skipped_files, "Fotos", "W", 1},
                                Notice{NoticeKind::verification_failed, "Fotos", "V", 1}}) {
            const std::string title = notice_title(t, n);
            EXPECT_NE(title.find("Fotos"), std::string::npos) << title;
            EXPECT_EQ(title.find("{name}"), std::string::npos) << title;
        }
        EXPECT_EQ(notice_body(t, failed), "Fehler: x");
        EXPECT_EQ(notice_body(t, recovered), t.recovered_body);
        for (const TrayState s : {TrayState::idle, TrayState::running, TrayState::failed})
            EXPECT_TRUE(tray_tooltip(t, s).starts_with("Ostrivo ")) << tray_tooltip(t, s);
        // The desktop shapes Arabic itself, so these are in Arabic script (U+0600..U+06FF).
        const std::string open = t.menu_open;
        // In UTF-8 the characters from U+0600 to U+067F start with byte D8 or D9. Those values
        // cannot be continuation bytes (80 to BF), so looking for the single byte is enough;
        // Cyrillic starts with D0 to D3 and does not match.
        EXPECT_EQ(open.find('\xD8') != std::string::npos || open.find('\xD9') != std::string::npos,
                  language == Language::Arabic)
            << open;
    }
    // A value outside the enum's languages falls back to German.
    EXPECT_STREQ(desktop_texts(static_cast<Language>(99)).menu_quit, "Beenden");
}

}  // namespace
