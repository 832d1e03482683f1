// Restore at scale, printed as ratios:
//  browse  - a folder of 200 archives of 100,000 entries each (hard links of one archive,
//            a full one every tenth): how long until the file tree of the newest point is
//            read, while a stand-in frame loop keeps drawing.
//  partial - one 1 KB file from the middle of a large archive against the whole archive:
//            bytes decoded and time.
// Usage: bench_restore_scale [browse|partial|all] [archive MiB, default 1024]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/restore_browse.h"
#include "archive/reader.h"
#include "archive/writer.h"
#include "platform/output_file.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Takes the inputs in the order given. The open file moves into the writer, and the result is true
// only if finish succeeds, so a caller must not read the archive after false.
bool pack(const fs::path& archive, const std::vector<sevenz::PackInput>& inputs) {
    auto out = OutputFile::create_or_truncate(archive);
    if (!out) return false;
    auto writer = sevenz::ArchiveWriter::open(std::move(*out));
    if (!writer) return false;
    writer->add_files(inputs, {});
    return writer->finish().has_value();
}

// Text-like bytes that compress about as well as source code.
std::string text_bytes(std::size_t n, std::mt19937& random) {
    // Eight entries, matching the modulo below; the longest has eight characters.
    static const char* words[] = {"restore ", "archive ", "block ", "piece ", "file\n", "folder ", "point ", "= 42;\n"};
    std::string out;
    // The loop overshoots n by at most 7 bytes, since it adds up to 8 to a string of at most n -
    // 1, so the text never outgrows this reservation. For n = 1024 it ends at 1031 or less and is
    // then cut to 1024.
    out.reserve(n + 16);
    while (out.size() < n) out += words[random() % 8];
    out.resize(n);
    return out;
}

int browse(const fs::path& work) {
    const fs::path src = work / "src", folder = work / "backups";
    fs::create_directories(folder);
    std::vector<sevenz::PackInput> inputs;
    // Spreads the files over 100 folders of 1000: number 12345 becomes "Ordner 12/Datei
    // 12345.txt". Each folder is created when its first file comes up, before anything is written
    // into it.
    for (int i = 0; i < 100000; ++i) {
        const fs::path file = src / ("Ordner " + std::to_string(i / 1000)) / ("Datei " + std::to_string(i) + ".txt");
        if (i % 1000 == 0) fs::create_directories(file.parent_path());
        std::ofstream(file) << i;
        inputs.push_back({file, "Ordner " + std::to_string(i / 1000) + "/Datei " + std::to_string(i) + ".txt"});
    }
    const fs::path first = folder / "Docs_2024-01-01_10-00-00.7z";
    if (!pack(first, inputs)) return 1;
    for (int i = 0; i < 200; ++i) {
        char name[64];
        // Counts 28 days to a month so that every date exists. The last one, i = 199, gives month
        // 1 + 7 and day 1 + 3, hence 2024-08-04.
        std::snprintf(name, sizeof name, "Docs_2024-%02d-%02d_10-00-00", 1 + i / 28, 1 + i % 28);
        // Number 0 yields the name of the archive packed above, so it gets only a sidecar; linking
        // onto an existing name would throw.
        if (i > 0) fs::create_hard_link(first, folder / (std::string(name) + ".7z"));
        // Full backups fall on 0, 10, up to 190, so the newest point, 199, closes a chain of ten
        // archives, 190 to 199.
        std::ofstream(folder / (std::string(name) + (i % 10 == 0 ? ".FULL.json" : ".INCR.json"))) << "{}";
    }

    const auto listing = read_archive_listing(folder.string());
    const std::string newest = listing.points.back().archive.filename().string();
    BackgroundRead<BrowseTree> tree;
    const auto start = Clock::now();
    // The first refresh starts a read whatever the interval. The lambda holds folder and newest by
    // reference, which works because the loop below keeps this function alive until the result has
    // been set.
    tree.refresh(newest, start, Clock::duration::max(), [&] { return read_browse_tree(folder.string(), newest); },
                 [](const std::string& e) { return BrowseTree{{}, e, {}, 0}; }, launch_detached);
    // The frame loop: it only looks at the cell, as the dialog does, at 60 frames a second.
    std::size_t frames = 0;
    // Each frame includes its 16 ms sleep, so an undisturbed loop reports slightly more than 16
    // ms; a larger figure shows that the read held the loop up.
    double longest = 0;
    while (!tree.shown()) {
        const auto frame = Clock::now();
        (void)tree.shown();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        ++frames;
        longest = std::max(longest, seconds_since(frame));
    }
    // The loop notices the result only after a sleep, so this can exceed the read's own time by
    // about one frame.
    const double took = seconds_since(start);
    std::printf("browse: newest point of 200 archives (10 in its chain, 100,000 entries each): %zu entries in %.2f s "
                "(%.2f of the 2 s bound); %zu frames drawn meanwhile, the longest %.1f ms\n",
                tree.shown()->nodes.size(), took, took / 2.0, frames, longest * 1000);
    // The bound decides the exit status: 1.5 s prints 0.75 and passes, 2.1 s fails.
    return took <= 2.0 ? 0 : 1;
}

int partial(const fs::path& work, std::size_t mib) {
    const fs::path src = work / "big";
    fs::create_directories(src);
    // The fixed seed gives the same file contents on each run, which keeps the byte counts
    // comparable.
    std::mt19937 random(7);
    std::vector<sevenz::PackInput> inputs;
    const std::size_t files = mib;  // 1 MiB each, with the 1 KB file in the middle
    for (std::size_t i = 0; i < files; ++i) {
        // Starting at 100000 keeps the numbers at six digits, so name order and numeric order
        // agree.
        const std::string name = "f" + std::to_string(100000 + i);
        std::ofstream(src / name, std::ios::binary) << text_bytes(1 << 20, random);
        inputs.push_back({src / name, name});
        // With 1024 files the needle follows number 512, leaving 513 large files before it and 511
        // after.
        if (i == files / 2) {
            std::ofstream(src / "needle.txt", std::ios::binary) << text_bytes(1024, random);
            inputs.push_back({src / "needle.txt", "needle.txt"});
        }
    }
    const fs::path archive = work / "big.7z";
    if (!pack(archive, inputs)) return 1;
    // The archive is complete by now, so the sources can go before the extractions need disk
    // space.
    fs::remove_all(src);

    // Extracts the archive into a folder named after `what` and returns the decoded bytes and the
    // seconds. The clock is read before the output is deleted, so the cleanup is not counted.
    const auto run = [&](const char* what, bool one) {
        const fs::path out = work / what;
        fs::create_directories(out);
        std::uint64_t decoded = 0;
        sevenz::ExtractOptions options;
        options.decoded_bytes = &decoded;
        // Compares only the last path component, and just one entry has this name; without a
        // selector the whole archive is extracted.
        if (one) options.select = [](std::span<const std::string> parts, bool) { return parts.back() == "needle.txt"; };
        const auto start = Clock::now();
        const auto done = sevenz::extract_all(archive, out, options);
        const double took = seconds_since(start);
        if (!done) std::printf("%s failed: %s\n", what, sevenz::error_text(done.error()).c_str());
        fs::remove_all(out);
        return std::pair{decoded, took};
    };
    const auto [all_bytes, all_time] = run("all", false);
    const auto [one_bytes, one_time] = run("one", true);
    std::printf("partial: one 1 KB file from the middle of a %zu MiB archive: %llu bytes decoded against %llu "
                "(%.3f), %.3f s against %.3f s (%.3f)\n",
                mib, static_cast<unsigned long long>(one_bytes), static_cast<unsigned long long>(all_bytes),
                static_cast<double>(one_bytes) / static_cast<double>(all_bytes), one_time, all_time, one_time / all_time);
    // The ratios are for reading only; unlike browse, no bound is applied to them.
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "all";
    const std::size_t mib = argc > 2 ? std::stoul(argv[2]) : 1024;
    // The random suffix keeps runs that overlap out of each other's files.
    const fs::path work = fs::temp_directory_path() / ("ostrivo_restore_scale_" + std::to_string(std::random_device{}()));
    fs::create_directories(work);
    int status = 0;
    if (what == "browse" || what == "all") status |= browse(work);
    if (what == "partial" || what == "all") status |= partial(work, mib);
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing and replacing the status of the
    // measurements.
    fs::remove_all(work, ec);
    return status;
}
