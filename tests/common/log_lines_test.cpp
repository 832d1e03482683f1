/*
 * Checks the list of stamped log lines and the cell that shares it between threads. Tests fill a
 * cell through the log functions, then take a copy of the lines and look at its ends or walk it.
 * Where threads write, they hold copies of the cell that reach the same value, and are joined
 * before the result is judged.
 */
#include "common/log_lines.h"

#include <regex>
#include <thread>

#include <gtest/gtest.h>

namespace {

bool stamped(const std::string& line, const std::string& text) {
    // A stamp such as "[12:34:56] " is 11 characters long, so the text starts at index 11. The
    // search has to come first: substr(11) throws on a line shorter than that.
    static const std::regex stamp(R"(^\[[0-2]\d:[0-5]\d:[0-6]\d\] )");
    return std::regex_search(line, stamp) && line.substr(11) == text;
}

TEST(LogLines, AddLogTrimsOneLineAboveOneHundred) {
    LogCell logs;
    for (int i = 1; i <= 101; ++i) add_log(logs, "line " + std::to_string(i));
    const LogLines lines = logs.get();
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_TRUE(stamped(lines.front(), "line 2"));
    EXPECT_TRUE(stamped(lines.back(), "line 101"));
}

TEST(LogLines, AddLogRemovesExactlyOneLineFromALongerList) {
    LogCell logs;
    // append_log does not trim, so the list reaches 150. add_log then makes it 151 and drops one
    // line, not the 51 that would bring it down to 100.
    for (int i = 1; i <= 150; ++i) append_log(logs, "run " + std::to_string(i));
    add_log(logs, "Backup gestoppt");
    const LogLines lines = logs.get();
    ASSERT_EQ(lines.size(), 150u);
    EXPECT_TRUE(stamped(lines.front(), "run 2"));
    EXPECT_TRUE(stamped(lines.back(), "Backup gestoppt"));
}

TEST(LogLines, UnstampedAndClear) {
    LogCell logs;
    append_unstamped(logs, "Fehler beim Finalisieren: x");
    append_log(logs, "a");
    EXPECT_EQ(logs.get().front(), "Fehler beim Finalisieren: x");
    EXPECT_TRUE(stamped(logs.get().back(), "a"));
    clear_log(logs);
    EXPECT_TRUE(logs.get().empty());
}

TEST(SharedCell, CopiesShareOneValue) {
    SharedCell<float> progress(0.0f);
    SharedCell<float> worker_handle = progress;
    worker_handle.set(0.5f);
    EXPECT_EQ(progress.get(), 0.5f);
    EXPECT_TRUE(progress.shares_with(worker_handle));
    EXPECT_FALSE(progress.shares_with(SharedCell<float>(0.5f)));
}

TEST(SharedCell, ThrowingUpdateLeavesTheCellUsable) {
    SharedCell<int> cell(1);
    // The exception is caught inside the thread, since one that leaves a thread's function ends
    // the process. The set() after the join would hang if the throw had left the cell locked.
    std::thread worker([cell] {
        try {
            cell.update([](int& v) {
                v = 2;
                throw std::runtime_error("worker failed");
            });
        } catch (const std::exception&) {
        }
    });
    worker.join();
    cell.set(3);
    EXPECT_EQ(cell.get(), 3);
}

TEST(SharedCell, ConcurrentAppendsKeepEveryLine) {
    LogCell logs;
    constexpr int kThreads = 4, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([logs, t] {
            for (int i = 0; i < kLines; ++i) append_log(logs, std::to_string(t) + ":" + std::to_string(i));
        });
    // Reads run while the writers append, so that both kinds of access meet.
    for (int i = 0; i < 200; ++i) logs.read([](const LogLines& lines) { return lines.size(); });
    for (auto& th : threads) th.join();
    const LogLines lines = logs.get();
    ASSERT_EQ(lines.size(), std::size_t(kThreads * kLines));
    // Each thread's lines keep their own order.
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        // "[12:34:56] 2:17" gives thread 2 and number 17, which must equal next[2]; that then
        // moves on to 18.
        const std::string text = line.substr(11);
        const int t = std::stoi(text.substr(0, text.find(':')));
        EXPECT_EQ(std::stoi(text.substr(text.find(':') + 1)), next[t]++);
    }
}

}  // namespace
