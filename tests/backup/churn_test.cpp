// A backup of a folder that people are working in: while the run reads, another thread
// deletes, creates, grows, rewrites and swaps files for links in part of the tree.
#include "backup/backup_run.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "backup/metadata.h"
#include "platform/path_text.h"
#include "support/command.h"
#include "support/tree.h"

namespace fs = std::filesystem;
using namespace test_tree;
using test_command::quote;
using test_command::run;

namespace {

constexpr int kColdFiles = 18'000;  // never touched while the run reads
constexpr int kHotFiles = 2'000;    // changed all the time
const std::string kSecret = "SECRET-OUTSIDE-THE-SOURCE";

fs::path cold_file(int i) { return fs::path("cold") / ("d" + std::to_string(i % 60)) / ("f" + std::to_string(i) + ".txt"); }
std::string cold_content(int i) { return "cold file " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 300), 'c'); }
fs::path hot_file(int i) { return fs::path("hot") / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i)); }

// Deletes, creates, grows, rewrites and swaps for links until told to stop.
void churn(const fs::path& source, const fs::path& outside, const std::atomic<bool>& stop, std::atomic<long>& changes) {
    std::mt19937 random(12345);
    std::error_code ec;
    while (!stop.load()) {
        const fs::path file = source / hot_file(static_cast<int>(random() % kHotFiles));
        const unsigned op = random() % 5;
        // Writing through a link would change the outside file; a link is replaced instead.
        if (op != 4 && fs::is_symlink(file, ec)) fs::remove(file, ec);
        switch (op) {
        case 0:
            fs::remove(file, ec);
            break;
        case 1:
        case 2: {  // create, or grow what is there
            std::ofstream out(file, std::ios::binary | std::ios::app);
            out << std::string(1 + random() % 20000, 'g');
            break;
        }
        case 3: {  // rewritten in place with another size
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out << std::string(random() % 5000, 'r');
            break;
        }
        case 4:  // swapped for a link to a file outside the source
            fs::remove(file, ec);
            fs::create_symlink(outside, file, ec);
            break;
        }
        changes.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

struct Listed {
    std::map<std::string, std::uint64_t> sizes;
    bool ok = false;
};

// Names and sizes of the archive's entries, as 7-Zip lists them.
Listed list_entries(const fs::path& archive) {
    const auto listed = run("7zz l -slt -ba " + quote(archive) + " > " + quote(fs::path(archive).replace_extension(".list")));
    Listed out;
    out.ok = listed.status == 0;
    std::istringstream lines(read_file(fs::path(archive).replace_extension(".list")));
    std::string path;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Path = ")) path = line.substr(7);
        if (line.starts_with("Size = ")) out.sizes[path] = std::stoull(line.substr(7));
    }
    return out;
}

TEST(Churn, RunOnAChangingFolderEndsWithASoundArchive) {
    SKIP_WITHOUT_ORACLES();
    TempDir tmp;
    const fs::path source = tmp / "Quelle", destination = tmp / "Ziel", outside = tmp / "outside.txt";
    write_file(outside, kSecret);
    for (int d = 0; d < 60; ++d) fs::create_directories(source / "cold" / ("d" + std::to_string(d)));
    for (int d = 0; d < 20; ++d) fs::create_directories(source / "hot" / ("d" + std::to_string(d)));
    for (int i = 0; i < kColdFiles; ++i) write_file(source / cold_file(i), cold_content(i));
    for (int i = 0; i < kHotFiles; ++i) write_file(source / hot_file(i), "hot " + std::to_string(i));

    std::atomic<bool> stop{false};
    std::atomic<long> changes{0};
    std::thread churner(churn, source, outside, std::cref(stop), std::ref(changes));

    // The run on a thread of its own, so that a hang fails the test instead of holding it.
    struct Shared {
        LogCell logs;
        LastBackupCell last_backup;
        ProgressCell progress{0.0f};
        BackupReport report;
    };
    auto shared = std::make_shared<Shared>();
    auto done = std::make_shared<std::promise<void>>();
    auto ended = done->get_future();
    std::thread([=] {
        shared->report = run_backup(path_text(source), path_text(destination), "", "", true, BackupMode::Full, shared->logs,
                                    shared->last_backup, shared->progress);
        done->set_value();
    }).detach();
    if (ended.wait_for(std::chrono::minutes(8)) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: the backup of a changing folder did not end\n");
        std::_Exit(1);
    }
    stop = true;
    churner.join();
    EXPECT_GT(changes.load(), 100);

    std::string log;
    for (const auto& line : shared->logs.get()) log += line + "\n";
    ASSERT_TRUE(shared->report.succeeded) << log;  // exit status 0, or 3 with skipped entries

    std::vector<fs::path> archives, sidecars;
    for (const auto& entry : fs::directory_iterator(destination)) {
        if (entry.path().extension() == ".7z") archives.push_back(entry.path());
        if (entry.path().extension() == ".json") sidecars.push_back(entry.path());
    }
    ASSERT_EQ(archives.size(), 1u);
    ASSERT_EQ(sidecars.size(), 1u);
    const auto tested = run("7zz t " + quote(archives[0]) + " > " + quote(tmp / "test.txt"));
    EXPECT_EQ(tested.status, 0) << read_file(tmp / "test.txt");

    // The sidecar names exactly what the archive holds, with the same sizes.
    const Listed listed = list_entries(archives[0]);
    ASSERT_TRUE(listed.ok);
    const auto metadata = read_metadata(sidecars[0]);
    ASSERT_TRUE(metadata) << metadata.error();
    std::map<std::string, std::uint64_t> recorded;
    for (const auto& [key, file] : metadata->files) recorded[key] = file.size;
    EXPECT_EQ(recorded, listed.sizes);

    // Every untouched file comes back byte for byte; nothing from outside came in.
    const fs::path out = tmp / "restored";
    const auto extracted = run("7zz x -y -o" + quote(out) + " " + quote(archives[0]) + " > " + quote(tmp / "x.txt"));
    ASSERT_EQ(extracted.status, 0) << read_file(tmp / "x.txt");
    int wrong = 0;
    for (int i = 0; i < kColdFiles; ++i) {
        std::error_code ec;
        if (!fs::is_regular_file(out / cold_file(i), ec) || read_file(out / cold_file(i)) != cold_content(i)) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
    for (const auto& entry : fs::recursive_directory_iterator(out / "hot")) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(read_file(entry.path()).find(kSecret), std::string::npos) << entry.path();
    }
}

}  // namespace
