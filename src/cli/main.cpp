// ostrivo-cli: the backup engine for scripts and scheduled tasks.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "platform/command_line.h"

// One string literal, so the pointer stays valid for the whole run. The text is kept in step by
// hand: the options with the parsers of the subcommands, and the exit numbers with the kExit
// constants. Callers print it through fputs or as a %s argument, so a percent sign in it would
// come out as is.
const char* usage_text() {
    return "Usage:\n"
           "  ostrivo-cli backup SOURCE DEST [--alt DIR] [--exceptions TEXT] [--no-gitignore] [--incremental]\n"
           "                     [--verify] [--keep N]\n"
           "      Backs SOURCE up into a new 7z archive with its JSON sidecar in DEST (or in the\n"
           "      alternative folder when DEST cannot be created). --exceptions takes a\n"
           "      comma-separated list of names or '*suffix' patterns; the .gitignore file at the\n"
           "      top of SOURCE applies unless --no-gitignore; --incremental packs only what\n"
           "      changed since the last full backup and the incremental ones after it.\n"
           "      --verify reads the new archive back (a failed check fails the backup);\n"
           "      --keep N then deletes the backups of SOURCE's name beyond the newest N full\n"
           "      backups and the incremental ones that follow each.\n"
           "  ostrivo-cli restore BACKUP_DIR TARGET_DIR [--until ARCHIVE_OR_TIME] [--only PATTERN ...]\n"
           "                      [--keep-existing]\n"
           "      Extracts every archive of BACKUP_DIR, in order, into TARGET_DIR. --until restores\n"
           "      the state as of one archive (its file name, or a time such as 2024-01-15 or\n"
           "      2024-01-15_10-30: the newest archive at or before it): the archives of its\n"
           "      source from the newest full backup up to it. --only restores just the files\n"
           "      and folders that match: a name or '*suffix' as in --exceptions, or a path\n"
           "      below the source such as Photos/2023/. --keep-existing leaves files already in\n"
           "      TARGET_DIR alone and writes the restored one beside it as 'name (restored).ext'.\n"
           "  ostrivo-cli files BACKUP_DIR [--until ARCHIVE_OR_TIME] [PATTERN ...]\n"
           "      Lists the files and folders that restore would write (with --only PATTERN ...),\n"
           "      with modification time and size, from the archives' headers.\n"
           "  ostrivo-cli list BACKUP_DIR\n"
           "      Lists the archives a restore of BACKUP_DIR would extract, in order.\n"
           "  ostrivo-cli verify BACKUP_DIR\n"
           "      Reads every archive a restore of BACKUP_DIR would extract, writing nothing:\n"
           "      checks every CRC and that each sidecar lists exactly the archive's files.\n"
           "  ostrivo-cli prune BACKUP_DIR --keep N [--dry-run]\n"
           "      For each source name in BACKUP_DIR, deletes the archives and sidecars beyond\n"
           "      the newest N full backups and the incremental ones that follow each;\n"
           "      --dry-run only lists them.\n"
           "  ostrivo-cli run [NAME ...]\n"
           "      Runs the named profiles of config.json in the working directory once each\n"
           "      (all profiles when none is named), in tab order.\n"
           "  ostrivo-cli --version | --help\n"
           "\n"
           "Log lines go to standard output as they appear; a progress bar goes to standard\n"
           "error while it is a terminal.\n"
           "Exit status: 0 success; 1 failure (verify: a damaged archive; prune: a file that\n"
           "could not be deleted); 2 wrong usage; 3 backup succeeded but entries were skipped\n"
           "(for run: the worst of the runs).\n";
}

// Returning the status lets a caller report and leave in one statement. The message goes through
// %s, never as the format, because it can contain what the user typed, such as an unknown option
// or a bad pattern.
int usage_error(const char* command, const std::string& message) {
    std::fprintf(stderr, "ostrivo-cli %s: %s\n\n%s", command, message.c_str(), usage_text());
    return kExitUsage;
}

// Picks the subcommand by the first argument and makes its return value the exit status of the
// process.
int main(int argc, char** argv) {
    // Comes before any output, the usage text included.
    use_utf8_console();
    // From here on args replaces argv; its first element is taken as the command word, not the
    // program name.
    Args args = utf8_arguments(argc, argv);
    // Also guards front() below, which needs a non-empty list. A missing command is an error, so
    // the text goes to stderr, while a request for help prints it to stdout and succeeds.
    if (args.empty()) {
        std::fputs(usage_text(), stderr);
        return kExitUsage;
    }
    // A copy, not a reference: the erase on the next line would leave a reference naming the
    // following argument or nothing.
    const std::string command = args.front();
    // The subcommands expect only what follows the command word: "backup A B --verify" hands on A,
    // B and --verify.
    args.erase(args.begin());
    // Matches only in the place of the command; cli_backup looks for --help among its own
    // arguments itself.
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(usage_text(), stdout);
        return kExitOk;
    }
    if (command == "--version") {
        std::printf("ostrivo-cli %s\n", OSTRIVO_VERSION);
        return kExitOk;
    }
    // Names must match exactly, including case. A new command needs a line here, a declaration in
    // commands.h and a section in the usage text.
    if (command == "backup") return cli_backup(args);
    if (command == "restore") return cli_restore(args);
    if (command == "list") return cli_list(args);
    if (command == "files") return cli_files(args);
    if (command == "run") return cli_run(args);
    if (command == "verify") return cli_verify(args);
    if (command == "prune") return cli_prune(args);
    // Reached when no name matched. Written out here because usage_error would put the unknown
    // word in the place of a real command.
    std::fprintf(stderr, "ostrivo-cli: unknown command '%s'\n\n%s", command.c_str(), usage_text());
    return kExitUsage;
}
