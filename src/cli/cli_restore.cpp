/*
 * Carries out restore, files and list. The first two share one argument parser, which a flag tells
 * whether patterns stand behind --only or simply follow the folder, and both turn the patterns
 * into a selection before they look at any archive. The restore itself runs as a followed job. The
 * files command needs no job: it lists the archives, narrows them to the chain of a restore point
 * if one is asked for, builds the tree of that chain and prints the selected entries.
 */
#include <cinttypes>
#include <cstdio>

#include "app/restore_job.h"
#include "cli/commands.h"
#include "cli/log_follower.h"
#include "platform/path_text.h"
#include "restore/archive_list.h"
#include "restore/restore_point.h"
#include "restore/restore_tree.h"

namespace {

// Result of the shared parser. An empty until means none was given; keep_existing stays false for
// the files command, which does not accept that option.
struct RestoreArgs {
    std::vector<std::string> positional;
    std::string until;
    std::vector<std::string> patterns;
    bool keep_existing = false;
};

// Options may come anywhere; --only takes the arguments after it up to the next option.
// An error is the usage message.
std::expected<RestoreArgs, std::string> parse_restore_args(const Args& args, bool patterns_positional) {
    RestoreArgs out;
    bool in_only = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--until") {
            if (i + 1 == args.size()) return std::unexpected(std::string("--until needs an archive name or a time"));
            out.until = args[++i];
            // Ends the pattern list: in "B T --only a --until X c" the word c is positional again,
            // which makes three and so a usage error.
            in_only = false;
        } else if (arg == "--only" && !patterns_positional) {
            in_only = true;
        } else if (arg == "--keep-existing" && !patterns_positional) {
            out.keep_existing = true;
            in_only = false;
        } else if (arg.starts_with("--")) {
            // With positional patterns, --only and --keep-existing fail both tests above and end
            // here as unknown.
            return std::unexpected("unknown option " + arg);
        } else if (in_only || (patterns_positional && !out.positional.empty())) {
            // For files the first plain word is the folder and the later ones are patterns: "B a
            // b" gives positional {B} and patterns {a, b}.
            out.patterns.push_back(arg);
        } else {
            out.positional.push_back(arg);
        }
    }
    if (in_only && out.patterns.empty()) return std::unexpected(std::string("--only needs at least one pattern"));
    return out;
}

}  // namespace

int cli_restore(const Args& args) {
    const auto usage_error = [](const std::string& message) { return ::usage_error("restore", message); };
    const auto parsed = parse_restore_args(args, false);
    if (!parsed) return usage_error(parsed.error());
    if (parsed->positional.size() != 2) return usage_error("needs BACKUP_DIR and TARGET_DIR");
    RestoreChoice choice{.until = parsed->until, .selection = {}, .keep_existing = parsed->keep_existing};
    // Without patterns the selection stays as default-constructed.
    if (!parsed->patterns.empty()) {
        auto selection = RestoreSelection::from_patterns(parsed->patterns);
        if (!selection) return usage_error("invalid pattern " + selection.error());
        choice.selection = std::move(*selection);
    }

    LogCell log;
    ProgressCell progress(0.0f);
    // Handed to run_restore, which takes such a cell; nothing in this function sets it to false.
    SharedCell<bool> running(true);
    // Appended before the follower exists, yet still printed, because the follower starts with the
    // lines already in the cell.
    append_log(log, "Wiederherstellung gestartet");
    // Stays false if the job throws, so an exception that was only logged still ends in
    // kExitFailed.
    bool restored = false;
    const auto& folders = parsed->positional;
    follow_job(log, progress, [&] {
        restored = run_restore(folders[0], folders[1], log, progress, running, default_extractor(), choice);
    });
    return restored ? kExitOk : kExitFailed;
}

int cli_files(const Args& args) {
    const auto usage_error = [](const std::string& message) { return ::usage_error("files", message); };
    const auto parsed = parse_restore_args(args, true);
    if (!parsed) return usage_error(parsed.error());
    if (parsed->positional.size() != 1) return usage_error("needs BACKUP_DIR");
    auto selection = RestoreSelection::from_patterns(parsed->patterns);
    if (!selection) return usage_error("invalid pattern " + selection.error());

    const auto archives = list_archives(path_from_text(parsed->positional[0]));
    if (!archives) {
        std::fprintf(stderr, "Fehler: %s\n", archives.error().c_str());
        return kExitFailed;
    }
    // Without --until the chain is the full archive list; otherwise it is replaced below by the
    // one leading to the chosen point.
    std::vector<std::filesystem::path> chain = *archives;
    if (!parsed->until.empty()) {
        const auto points = restore_points(*archives, light_sidecar_reader());
        const auto point = find_restore_point(points, parsed->until);
        if (!point) {
            std::fprintf(stderr, "Fehler: %s\n", point.error().c_str());
            return kExitFailed;
        }
        chain = restore_chain(points, *point);
    }
    const auto tree = restore_tree(chain);
    if (!tree) {
        std::fprintf(stderr, "Fehler: %s\n", sevenz::error_text(tree.error()).c_str());
        return kExitFailed;
    }
    std::vector<std::string> parts;
    for (const TreeEntry& entry : *tree) {
        parts.clear();
        // Splits the path at slashes. "Photos/2023/a.jpg" has slashes at 6 and 11, which gives
        // Photos, 2023 and a.jpg. For the last part slash is npos, and the huge length makes
        // substr take the rest.
        for (std::size_t at = 0;;) {
            const std::size_t slash = entry.path.find('/', at);
            parts.push_back(entry.path.substr(at, slash - at));
            if (slash == std::string::npos) break;
            at = slash + 1;
        }
        if (!selection->selects(parts, entry.is_dir)) continue;
        const std::string time = tree_time_text(entry.modified);
        // Folders get a blank size column of the same width, which keeps the paths aligned, and a
        // trailing slash.
        if (entry.is_dir)
            std::printf("%-19s  %14s  %s/\n", time.c_str(), "", entry.path.c_str());
        else
            std::printf("%-19s  %14" PRIu64 "  %s\n", time.c_str(), entry.size, entry.path.c_str());
    }
    return kExitOk;
}

int cli_list(const Args& args) {
    if (args.size() != 1) {
        return usage_error("list", "needs BACKUP_DIR");
    }
    const ArchiveListArea area = archive_list_area(path_from_text(args[0]));
    std::printf("%s\n", area.heading.c_str());
    for (const auto& line : area.lines) std::printf("%s\n", line.c_str());
    // The area carries no error flag here; failure is told by the heading, so this must compare
    // with the very text used for it.
    return area.heading == kArchiveListErrorText ? kExitFailed : kExitOk;
}
