/*
 * Drives start_backup and stop_backup with replaced services: a fake runner in place of the real
 * backup, a chosen length for a minute, and a launcher that lets the test join the worker threads.
 * Each test starts a profile, steers it while its run or its wait is in progress, joins the
 * threads and then compares the log lines, the running flag and the progress. Tests that want a
 * worker held in its wait make a minute last an hour; the one that wants repeats makes it a
 * millisecond. Two tests at the end cover how the interval text becomes a number of minutes.
 */
#include "app/backup_worker.h"

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/interval.h"
#include "worker_test_support.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

using namespace std::chrono_literals;

// Polls every millisecond for up to 20 seconds. ASSERT_LT needs a function returning void and
// leaves only this one, so after a timeout the calling test goes on with its next line.
template <class Pred>
void wait_for(Pred pred) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!pred()) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "condition not reached";
        std::this_thread::sleep_for(1ms);
    }
}

// Compares whole entries, so a text that is merely part of a longer line does not count.
bool logged(const LogCell& logs, const std::string& text) {
    const auto t = log_texts(logs);
    return std::find(t.begin(), t.end(), text) != t.end();
}

// A runner whose calls each wait until the test lets them finish.
class GatedRunner {
public:
    // The returned runner captures this, so the gate must outlive the workers that use it. Each
    // call takes its index under the lock and waits until released_ exceeds it: after release(1)
    // call 0 returns while call 1 is still held.
    BackupRunner runner() {
        return [this](const WorkerJob& job) {
            std::unique_lock lock(mutex_);
            const int index = calls_++;
            sources_.push_back(job.inputs.source_path);
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_ > index; });
        };
    }
    // count is a running total, not an increment: to free the second call after the first, pass 2.
    void release(int count) {
        std::lock_guard lock(mutex_);
        released_ = count;
        changed_.notify_all();
    }
    // Returns once count runs have begun, which also means they are inside the runner and held
    // there unless already released. The time limit turns a run that never starts into a failure
    // rather than a hang.
    void wait_calls(int count) {
        std::unique_lock lock(mutex_);
        ASSERT_TRUE(changed_.wait_for(lock, 20s, [&] { return calls_ >= count; }));
    }
    int calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    // Guards the counters and the list below, which the worker threads and the test thread both
    // touch.
    std::mutex mutex_;
    std::condition_variable changed_;
    int calls_ = 0;
    int released_ = 0;
    std::vector<std::string> sources_;
};

// Both paths are set because a start with an empty one is refused. The default interval of "0"
// gives a worker that runs once and ends.
ProfileState profile(std::string interval = "0", IntervalUnit unit = IntervalUnit::Minutes) {
    BackupConfig config;
    config.source_path = "/data/src";
    config.destination_path = "/data/dst";
    config.interval_value = std::move(interval);
    config.interval_unit = unit;
    return ProfileState{.config = config};
}

TEST(BackupWorker, OneOffRunEndsAndShowsStopped) {
    ProfileState p = profile("0");
    // These settings are changed so that the job can be seen to carry the values of the profile.
    p.config.destination_path_alt = "/alt";
    p.config.exceptions = "*.tmp";
    p.config.use_gitignore = false;
    p.config.backup_mode = BackupMode::Incremental;
    Threads threads;
    // Plain variables are enough here: the worker writes them and the test reads them only after
    // joining it.
    int runs = 0;
    bool running_during_run = false;
    WorkerJob seen;
    WorkerServices services{.run_backup =
                                [&](const WorkerJob& job) {
                                    ++runs;
                                    seen = job;
                                    running_during_run = job.is_running.get();
                                    // Left at 0.75 on purpose, so the 0.0 expected below shows
                                    // that the worker resets the progress after the run.
                                    job.progress.set(0.75f);
                                    append_log(job.logs, "run");
                                },
                            .minute = 1h,
                            .launch = threads.launcher()};

    start_backup(p, services);
    threads.join_all();

    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(running_during_run);
    EXPECT_FALSE(p.is_running.get());
    EXPECT_EQ(p.progress.get(), 0.0f);
    EXPECT_THAT(log_texts(p.logs), ElementsAre("Backup gestartet", "run"));
    EXPECT_EQ(seen.inputs.source_path, "/data/src");
    EXPECT_EQ(seen.inputs.destination_path, "/data/dst");
    EXPECT_EQ(seen.inputs.destination_path_alt, "/alt");
    EXPECT_EQ(seen.inputs.exceptions, "*.tmp");
    EXPECT_FALSE(seen.inputs.use_gitignore);
    EXPECT_EQ(seen.inputs.backup_mode, BackupMode::Incremental);
    // The job holds the cells of the profile itself, not copies, so what a run logs appears in the
    // profile straight away.
    EXPECT_TRUE(seen.logs.shares_with(p.logs));
    EXPECT_TRUE(seen.last_backup.shares_with(p.last_backup));
}

// A repeating profile announces its wait; a stop during the wait ends the worker at once
// and without another run (the one-hour minute would otherwise hold the join for hours).
struct WaitCase {
    const char* interval;
    IntervalUnit unit;
    const char* wait_line;
};

// The instances differ in how the interval is written and in the minutes that the wait line then
// announces.
class WorkerWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(WorkerWait, StopDuringTheWaitEndsWithoutAnotherRun) {
    ProfileState p = profile(GetParam().interval, GetParam().unit);
    Threads threads;
    // Atomic because the worker may still be alive while the test goes on.
    std::atomic<int> runs = 0;
    WorkerServices services{.run_backup = [&](const WorkerJob& job) {
                                ++runs;
                                job.progress.set(0.5f);
                            },
                            .minute = 1h,
                            .launch = threads.launcher()};

    start_backup(p, services);
    // The wait line marks the point where the first run is over. The profile still counts as
    // running then, and its progress is already back at zero.
    wait_for([&] { return logged(p.logs, GetParam().wait_line); });
    EXPECT_TRUE(p.is_running.get());
    EXPECT_EQ(p.progress.get(), 0.0f);
    stop_backup(p);
    threads.join_all();

    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(p.is_running.get());
    // The stop line comes last: the woken worker adds nothing of its own.
    EXPECT_THAT(log_texts(p.logs), ElementsAre("Backup gestartet", GetParam().wait_line, "Backup gestoppt"));
}

// Two hours are announced as 120 minutes. "+5" and "05" both give 5, so the line shows the parsed
// number and not the text that was typed.
INSTANTIATE_TEST_SUITE_P(Cases, WorkerWait,
                         ::testing::Values(WaitCase{"2", IntervalUnit::Hours, "Warte 120 Minuten..."},
                                           WaitCase{"+5", IntervalUnit::Minutes, "Warte 5 Minuten..."},
                                           WaitCase{"05", IntervalUnit::Minutes, "Warte 5 Minuten..."}));

// Stopped during its third run, a repeating worker finishes that run, announces its wait as
// usual and then ends without a fourth run.
TEST(BackupWorker, RepeatsWithTheSettingsOfItsStart) {
    ProfileState p = profile("1");
    Threads threads;
    std::mutex mutex;
    std::vector<std::string> sources;
    WorkerServices services{.run_backup =
                                [&](const WorkerJob& job) {
                                    std::lock_guard lock(mutex);
                                    sources.push_back(job.inputs.source_path);
                                    // The stop comes from the worker's own thread in the middle of
                                    // a run, so stop_backup must not wait for that run to end.
                                    if (sources.size() == 3) stop_backup(p);
                                },
                            .minute = 1ms,
                            .launch = threads.launcher()};

    start_backup(p, services);
    // The expected sources stay at /data/src, so the worker has to use the settings as they were
    // when start_backup was called.
    p.config.source_path = "/edited";  // the form edits the profile in place
    threads.join_all();

    EXPECT_THAT(sources, ElementsAre("/data/src", "/data/src", "/data/src"));
    EXPECT_FALSE(p.is_running.get());
    // Runs one and two are each followed by a wait line. The third run logs the stop while it is
    // still going, and its wait line follows after that.
    EXPECT_THAT(log_texts(p.logs), ElementsAre("Backup gestartet", "Warte 1 Minuten...", "Warte 1 Minuten...", "Backup gestoppt",
                                           "Warte 1 Minuten..."));
}

TEST(BackupWorker, StartWhileRunningIsRefused) {
    ProfileState p = profile("0");
    Threads threads;
    GatedRunner gate;
    const WorkerServices services{.run_backup = gate.runner(), .minute = 1h, .launch = threads.launcher()};

    start_backup(p, services);
    // Makes sure the first run is under way and held at the gate before the second start is tried.
    gate.wait_calls(1);
    start_backup(p, services);
    gate.release(1);
    threads.join_all();

    // The second start leaves only its log line: it launches no thread and does not reach the
    // runner.
    EXPECT_EQ(threads.started(), 1u);
    EXPECT_EQ(gate.calls(), 1);
    EXPECT_THAT(log_texts(p.logs), ElementsAre("Backup gestartet", "Backup läuft bereits!"));
}

TEST(BackupWorker, MissingPathsRefuseWithoutAThread) {
    struct Case {
        const char* source;
        const char* destination;
        bool starts;
    };
    // Only an empty path is refused. A single blank counts as a path, so the last case starts a
    // worker.
    for (const Case c : {Case{"", "/d", false}, Case{"/s", "", false}, Case{"", "", false}, Case{" ", " ", true}}) {
        SCOPED_TRACE(std::string("source '") + c.source + "' destination '" + c.destination + "'");
        ProfileState p = profile("0");
        p.config.source_path = c.source;
        p.config.destination_path = c.destination;
        Threads threads;
        start_backup(p, {.run_backup = [](const WorkerJob&) {}, .minute = 1h, .launch = threads.launcher()});
        threads.join_all();
        EXPECT_EQ(threads.started(), c.starts ? 1u : 0u);
        EXPECT_FALSE(p.is_running.get());
        if (!c.starts) {
            EXPECT_THAT(log_texts(p.logs), ElementsAre("Fehler: Bitte Quell- und Zielpfad konfigurieren!"));
        }
    }
}

TEST(BackupWorker, TwoProfilesRunAtOnceIntoTheirOwnLogs) {
    ProfileState a = profile("0");
    ProfileState b = profile("0");
    a.config.source_path = "/a";
    b.config.source_path = "/b";
    Threads threads;
    // Each run waits for the other, so they must overlap. A mutex and condition variable
    // rather than std::latch: its wait can miss the wake-up in the Windows build's library.
    std::mutex mutex;
    std::condition_variable arrived_changed;
    int arrived = 0;
    // Both profiles share one set of services, so only the job tells the runs apart.
    const WorkerServices services{.run_backup =
                                      [&](const WorkerJob& job) {
                                          {
                                              std::unique_lock lock(mutex);
                                              ++arrived;
                                              arrived_changed.notify_all();
                                              // Had the second profile been made to wait for the
                                              // first, arrived would stay at 1 and this wait would
                                              // never end.
                                              arrived_changed.wait(lock, [&] { return arrived == 2; });
                                          }
                                          append_log(job.logs, "run " + job.inputs.source_path);
                                      },
                                  .minute = 1h,
                                  .launch = threads.launcher()};

    start_backup(a, services);
    start_backup(b, services);
    threads.join_all();

    EXPECT_THAT(log_texts(a.logs), ElementsAre("Backup gestartet", "run /a"));
    EXPECT_THAT(log_texts(b.logs), ElementsAre("Backup gestartet", "run /b"));
    EXPECT_FALSE(a.is_running.get());
    EXPECT_FALSE(b.is_running.get());
}

// Stop during a run, start again before that run ends: the earlier worker must neither go
// on with its schedule nor, when it finishes, mark the profile stopped under the new one.
TEST(BackupWorker, RestartDuringARunLeavesOneWorker) {
    // With "0" each worker ends after its run; with "1" it would go on to a wait, which shows
    // whether the first worker keeps its schedule.
    for (const char* interval : {"0", "1"}) {
        SCOPED_TRACE(std::string("interval ") + interval);
        ProfileState p = profile(interval);
        Threads threads;
        GatedRunner gate;
        const WorkerServices services{.run_backup = gate.runner(), .minute = 1h, .launch = threads.launcher()};

        start_backup(p, services);
        gate.wait_calls(1);
        stop_backup(p);
        start_backup(p, services);
        // Both runs are now held at the gate together, the stopped one and its successor.
        gate.wait_calls(2);

        gate.release(1);  // the first worker's run ends
        // Joins just the first thread, so that the flag is checked while the second worker is
        // still in its run.
        threads.join(0);
        EXPECT_TRUE(p.is_running.get());

        gate.release(2);
        if (std::string(interval) == "1") {
            // The second worker is now in an hour-long wait and has to be stopped, or the join
            // below would not return in time.
            wait_for([&] { return logged(p.logs, "Warte 1 Minuten..."); });
            stop_backup(p);
        }
        threads.join_all();

        EXPECT_EQ(gate.calls(), 2);
        EXPECT_FALSE(p.is_running.get());
        const auto lines = log_texts(p.logs);
        // With "1" the single wait line belongs to the second worker; the first one must end
        // without announcing any.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Warte 1 Minuten..."), std::string(interval) == "1" ? 1 : 0);
    }
}

TEST(BackupWorker, ThrowingRunBecomesALogLineAndStops) {
    // The repeating interval is tried too: an exception ends the schedule, so no wait line follows
    // the error.
    for (const char* interval : {"0", "1"}) {
        SCOPED_TRACE(std::string("interval ") + interval);
        ProfileState p = profile(interval);
        Threads threads;
        start_backup(p, {.run_backup =
                             [](const WorkerJob& job) {
                                 job.progress.set(0.4f);
                                 throw std::runtime_error("boom");
                             },
                         .minute = 1h,
                         .launch = threads.launcher()});
        threads.join_all();
        EXPECT_FALSE(p.is_running.get());
        EXPECT_EQ(p.progress.get(), 0.0f);
        EXPECT_THAT(log_texts(p.logs), ElementsAre("Backup gestartet", "Fehler: boom"));
    }
}

// The launcher throws before any worker exists, so start_backup itself has to catch the error, log
// it and set the running flag back. The start line is already in the log by then.
TEST(BackupWorker, ThreadRefusedLeavesTheProfileStopped) {
    ProfileState p = profile("0");
    bool ran = false;
    start_backup(p, {.run_backup = [&](const WorkerJob&) { ran = true; },
                     .minute = 1h,
                     .launch = [](std::function<void()>) {
                         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                     }});
    EXPECT_FALSE(ran);
    EXPECT_FALSE(p.is_running.get());
    const auto lines = log_texts(p.logs);
    // Fatal, because the two lines are then read by index.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Backup gestartet");
    EXPECT_EQ(lines[1],
              "Fehler: " + std::string(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)).what()));
}

// The whole text must be digits after at most one plus; anything else gives 0, which means no
// repetition. No blanks are trimmed, and a number that does not fit also gives 0:
// 18446744073709551615 is the largest value accepted, one more is not.
TEST(Interval, ParsesDigitsWithAnOptionalPlus) {
    struct Case {
        const char* text;
        std::uint64_t value;
    };
    const Case cases[] = {
        {"0", 0},
        {"", 0},
        {"abc", 0},
        {"5m", 0},
        {" 5", 0},
        {"5 ", 0},
        {"-5", 0},
        {"+", 0},
        {"++5", 0},
        {"+5", 5},
        {"05", 5},
        {"1.5", 0},
        {"18446744073709551615", 18446744073709551615u},
        {"18446744073709551616", 0},
        {"99999999999999999999", 0},
        {"\xd9\xa3", 0},  // ARABIC-INDIC DIGIT THREE
    };
    for (const Case& c : cases) EXPECT_EQ(parse_interval_value(c.text), c.value) << '"' << c.text << '"';
}

// A product that does not fit stays at the largest value. Plain 64-bit arithmetic would wrap
// 18446744073709551615 times 60 round to 18446744073709551556.
TEST(Interval, HoursCountSixtyMinutes) {
    EXPECT_EQ(interval_minutes("2", IntervalUnit::Hours), 120u);
    EXPECT_EQ(interval_minutes("2", IntervalUnit::Minutes), 2u);
    EXPECT_EQ(interval_minutes("x", IntervalUnit::Hours), 0u);
    EXPECT_EQ(interval_minutes("18446744073709551615", IntervalUnit::Hours), 18446744073709551615u);
}

}  // namespace
