/*
 * Checks what an incremental run compares against: the merged file lists of the sidecars from the
 * newest one back to the newest full one. The ChainBase tests write sidecars with chosen names,
 * contents and modification times into a temporary folder and compare the merged list that
 * find_chain_base returns. The last test does without handmade sidecars: it changes a source tree
 * between five real runs, looks at what each archive holds, then extracts all the archives in
 * order and compares the result with the source.
 */
#include "backup/sidecar_chain.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "archive/reader.h"
#include "backup/backup_run.h"
#include "platform/file_info.h"
#include "platform/path_text.h"
#include "restore/archive_list.h"
#include "support/tree.h"

namespace fs = std::filesystem;
using namespace test_tree;

namespace {

FileTime at(std::int64_t seconds) { return FileTime(std::chrono::seconds(seconds)); }

// One sidecar of the folder: its name, the files it lists (key -> size), whether its
// archive lies beside it. Files are made in table order, each a second newer than the last.
struct Sidecar {
    std::string name;
    std::vector<std::pair<std::string, std::uint64_t>> files;
    // Only the rows about a missing archive set this.
    bool with_archive = true;
};

// The rows list the sidecars from oldest to newest, because the position in the table decides the
// modification time. The sizes are markers: they tell which sidecar an entry of the merged list
// came from.
struct ChainCase {
    const char* what;
    std::vector<Sidecar> folder;
    std::vector<std::pair<std::string, std::uint64_t>> base;  // sorted by key
};

// Sorted so that the order in which the metadata holds its files does not matter. The file times
// are left out, since the table gives none.
std::vector<std::pair<std::string, std::uint64_t>> sorted_files(const BackupMetadata& metadata) {
    std::vector<std::pair<std::string, std::uint64_t>> out;
    for (const auto& [key, file] : metadata.files) out.emplace_back(key, file.size);
    std::sort(out.begin(), out.end());
    return out;
}

// Going back from the newest sidecar, the first entry met for a path is the one that stays. In the
// first row "b" has size 2 from the incremental run, while "a" is still found in the full one.
// Only sidecars of the same source name with their archive beside them join in, and if the newest
// JSON in the folder is not named like one of them, it stands alone.
TEST(ChainBase, MergesTheSidecarsBackToTheNewestFullOne) {
    const std::vector<ChainCase> cases = {
        {"newest path wins, empty run in between",
         {{"Docs_2026-01-01_10-00-00.FULL.json", {{"a", 1}, {"b", 1}}},
          {"Docs_2026-01-02_10-00-00.INCR.json", {{"b", 2}}},
          {"Docs_2026-01-03_10-00-00.INCR.json", {}}},
         {{"a", 1}, {"b", 2}}},
        {"stops at the newest full one",
         {{"Docs_2026-01-01_10-00-00.FULL.json", {{"old", 1}}},
          {"Docs_2026-01-02_10-00-00.FULL.json", {{"a", 1}}},
          {"Docs_2026-01-03_10-00-00.INCR.json", {{"b", 1}}}},
         {{"a", 1}, {"b", 1}}},
        {"newest full one alone",
         {{"Docs_2026-01-01_10-00-00.INCR.json", {{"old", 1}}}, {"Docs_2026-01-02_10-00-00.FULL.json", {{"a", 1}}}},
         {{"a", 1}}},
        {"without a full one, all of them",
         {{"Docs_2026-01-01_10-00-00.INCR.json", {{"a", 1}}}, {"Docs_2026-01-02_10-00-00.INCR.json", {{"b", 1}}}},
         {{"a", 1}, {"b", 1}}},
        {"a sidecar without its archive is passed over",
         {{"Docs_2026-01-01_10-00-00.FULL.json", {{"a", 1}}},
          {"Docs_2026-01-02_10-00-00.INCR.json", {{"gone", 1}}, false},
          {"Docs_2026-01-03_10-00-00.INCR.json", {{"c", 1}}}},
         {{"a", 1}, {"c", 1}}},
        {"a full sidecar without its archive does not end the chain",
         {{"Docs_2026-01-01_10-00-00.FULL.json", {{"a", 1}}},
          {"Docs_2026-01-02_10-00-00.FULL.json", {{"gone", 1}}, false},
          {"Docs_2026-01-03_10-00-00.INCR.json", {{"c", 1}}}},
         {{"a", 1}, {"c", 1}}},
        {"other source names and other files stay out",
         {{"Docs_2026-01-01_10-00-00.FULL.json", {{"a", 1}}},
          {"Docs_old_2026-01-02_10-00-00.INCR.json", {{"other", 1}}},
          {"Docs_2026-01-02_10-00-00.7z.json", {{"listed", 1}}},
          {"Docs_2026-01-03_10-00-00.INCR.json", {{"c", 1}}}},
         {{"a", 1}, {"c", 1}}},
        {"a newest JSON of another source name is the base alone",
         {{"Docs_2026-01-01_10-00-00.FULL.json", {{"a", 1}}}, {"Other_2026-01-02_10-00-00.INCR.json", {{"o", 1}}}},
         {{"o", 1}}},
        {"a newest JSON named otherwise is the base alone",
         {{"Docs_2026-01-01_10-00-00.FULL.json", {{"a", 1}}}, {"Docs_notes.INCR.json", {{"n", 1}}}},
         {{"n", 1}}},
        {"keys spelled with either separator are one path",
         {{"Docs_2026-01-01_10-00-00.FULL.json", {{"d/x", 1}}}, {"Docs_2026-01-02_10-00-00.INCR.json", {{"d\\x", 2}}}},
         {{"d\\x", 2}}},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        std::int64_t seconds = 1'700'000'000;
        for (const Sidecar& sidecar : c.folder) {
            // The mode in the metadata follows the file name, so the two agree in each row.
            BackupMetadata metadata = new_metadata(sidecar.name.find(".FULL.") != std::string::npos
                                                       ? BackupMode::Full
                                                       : BackupMode::Incremental);
            for (const auto& [key, size] : sidecar.files) metadata.files.insert_or_assign(key, FileMetadata{size, at(1)});
            const fs::path path = folder / sidecar.name;
            ASSERT_TRUE(save_metadata(metadata, path));
            // Files written in quick succession could end up with the same time, which would leave
            // open which is the newest. Set times a second apart settle it, the first being
            // 1'700'000'001.
            ASSERT_TRUE(set_file_times(path, at(++seconds), std::nullopt, std::nullopt));
            // Cut at the first dot, so "Docs_2026-01-02_10-00-00.7z.json" gets an archive beside
            // it as well and must be left out because of its name alone.
            const std::string stem = sidecar.name.substr(0, sidecar.name.find('.'));
            if (sidecar.with_archive) write_file(folder / (stem + ".7z"), "archive");
        }
        LogCell logs;
        const auto base = find_chain_base(folder.path(), "Docs", logs);
        ASSERT_TRUE(base);
        EXPECT_EQ(sorted_files(*base), c.base);
        // Passing over a sidecar is no event worth a log line.
        EXPECT_TRUE(logs.get().empty());
    }
}

// The newest sidecar is readable but lists nothing and the middle one breaks off in the middle of
// its JSON. The entry "a" can therefore come only from the full one, which shows that the search
// goes on past the broken file.
TEST(ChainBase, UnreadableOlderSidecarIsPassedOverAndNoJsonGivesNoBase) {
    TempDir folder;
    LogCell logs;
    EXPECT_FALSE(find_chain_base(folder.path(), "Docs", logs));
    EXPECT_EQ(logs.get().size(), 1u);  // the no-base line

    BackupMetadata full = new_metadata(BackupMode::Full);
    full.files.insert_or_assign("a", FileMetadata{1, at(1)});
    ASSERT_TRUE(save_metadata(full, folder / "Docs_2026-01-01_10-00-00.FULL.json"));
    write_file(folder / "Docs_2026-01-02_10-00-00.INCR.json", "{\"timestamp\": ");
    BackupMetadata newest = new_metadata(BackupMode::Incremental);
    ASSERT_TRUE(save_metadata(newest, folder / "Docs_2026-01-03_10-00-00.INCR.json"));
    std::int64_t seconds = 1'700'000'000;
    for (const std::string sidecar : {"Docs_2026-01-01_10-00-00.FULL.json", "Docs_2026-01-02_10-00-00.INCR.json",
                                      "Docs_2026-01-03_10-00-00.INCR.json"}) {
        // All three get an archive, so the middle sidecar is passed over for its content and not
        // for a missing archive.
        write_file(folder / (sidecar.substr(0, sidecar.find('.')) + ".7z"), "archive");
        ASSERT_TRUE(set_file_times(folder / sidecar, at(++seconds), std::nullopt, std::nullopt));
    }
    const auto base = find_chain_base(folder.path(), "Docs", logs);
    ASSERT_TRUE(base);
    EXPECT_EQ(sorted_files(*base), (std::vector<std::pair<std::string, std::uint64_t>>{{"a", 1}}));
}

// ---- a chain of real runs ---------------------------------------------------------------------

void set_mtime(const fs::path& file, std::int64_t seconds) {
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(set_file_times(file, at(seconds), std::nullopt, std::nullopt));
}

// An archive that cannot be read is recorded as a failure and gives an empty list. The check is an
// EXPECT because gtest's ASSERT macros need a function that returns void.
std::vector<std::string> entry_names(const fs::path& archive) {
    const auto entries = sevenz::list_entries(archive);
    EXPECT_TRUE(entries) << (entries ? "" : sevenz::error_text(entries.error()));
    std::vector<std::string> names;
    if (entries)
        for (const auto& e : *entries) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(IncrementalChain, EachRunPacksWhatChangedSinceTheRunBeforeAndTheChainRestoresTheNewestState) {
    TempDir tmp;
    const fs::path source = tmp / "Docs", destination = tmp / "backups";
    make_tree(source, {{"geändert.txt", "v1"},
                       {"zeit.txt", "same bytes"},
                       {"gleich.txt", "unchanged"},
                       {"weg.txt", "deleted later"},
                       {"alt_name.txt", "renamed later"},
                       {"ordner/tief.txt", "deep"}});
    // A known starting time, so that the later change can move it backwards.
    set_mtime(source / "zeit.txt", 1'700'000'000);

    std::vector<fs::path> archives;
    // Makes one run and returns the sorted names in its archive, which is also noted in archives
    // for the restore at the end. The wait is longer than the one second a stamp can tell apart.
    // The cells are new for each run, so nothing but the source and the destination folder is
    // handed on from one run to the next.
    const auto run = [&](BackupMode mode) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // a stamp of its own
        LogCell logs;
        LastBackupCell last_backup;
        ProgressCell progress(0.0f);
        const BackupReport report = run_backup(path_text(source), path_text(destination), "", "", true, mode, logs,
                                               last_backup, progress);
        EXPECT_TRUE(report.succeeded);
        archives.push_back(report.archive);
        return entry_names(report.archive);
    };
    // The six files; the folder "ordner" is no entry of its own.
    EXPECT_EQ(run(BackupMode::Full).size(), 6u);

    // One change of each kind between the full run and the first incremental one.
    write_file(source / utf8_path("geändert.txt"), "v2, longer");
    // The bytes stay the same and the time becomes older. A differing time is enough to pack the
    // file, in whichever direction it moved.
    set_mtime(source / "zeit.txt", 1'600'000'000);
    write_file(source / "neu.txt", "new");
    fs::remove(source / "weg.txt");
    fs::rename(source / "alt_name.txt", source / "neuer_name.txt");
    // The deleted file leaves no trace here, and the renamed one counts as a new file under its
    // new name.
    EXPECT_EQ(run(BackupMode::Incremental),
              (std::vector<std::string>{"geändert.txt", "neu.txt", "neuer_name.txt", "zeit.txt"}));

    // Files the previous incremental run did not pack are no news to the next one.
    write_file(source / "gleich.txt", "changed at last");
    // The files packed by the run before are not packed again, although the full sidecar still
    // lists the old state of two of them: the newer entries win in the merge.
    EXPECT_EQ(run(BackupMode::Incremental), std::vector<std::string>{"gleich.txt"});
    // A run without changes still succeeds and leaves an archive that can be read, with no
    // entries.
    EXPECT_EQ(run(BackupMode::Incremental), std::vector<std::string>{});
    // Nor after a run that packed nothing.
    write_file(source / "ordner/tief.txt", "deeper");
    EXPECT_EQ(run(BackupMode::Incremental), std::vector<std::string>{"ordner/tief.txt"});

    const auto listed = list_archives(destination);
    ASSERT_TRUE(listed);
    // Oldest first, the order the extraction below depends on.
    ASSERT_EQ(*listed, archives);
    const fs::path restored = tmp / "restored";
    fs::create_directories(restored);
    // Each archive overwrites what the earlier ones left, so "gleich.txt" first comes from the
    // full archive and then gets its newer content from the third.
    for (const fs::path& archive : *listed) ASSERT_TRUE(sevenz::extract_all(archive, restored));
    // The newest state; a restore deletes nothing, so the deleted and the renamed file's old
    // name come back from the full archive.
    Tree expected = read_tree(source);
    expected.push_back({"alt_name.txt", "renamed later"});
    expected.push_back({"weg.txt", "deleted later"});
    // The two names were appended at the end, but the comparison goes entry by entry in path
    // order.
    std::sort(expected.begin(), expected.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
    EXPECT_EQ(read_tree(restored), expected);
}

}  // namespace
