// ostrivo-cli: the backup engine for scripts and scheduled tasks.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "platform/command_line.h"

const char* usage_text() {
    return "Usage:\n"
           "  ostrivo-cli backup SOURCE DEST [--alt DIR] [--exceptions TEXT] [--no-gitignore] [--incremental]\n"
           "      Backs SOURCE up into a new 7z archive with its JSON sidecar in DEST (or in the\n"
           "      alternative folder when DEST cannot be created). --exceptions takes a\n"
           "      comma-separated list of names or '*suffix' patterns; the .gitignore file at the\n"
           "      top of SOURCE applies unless --no-gitignore; --incremental packs only what\n"
           "      changed since the newest sidecar in DEST.\n"
           "  ostrivo-cli restore BACKUP_DIR TARGET_DIR\n"
           "      Extracts every archive of BACKUP_DIR, in order, into TARGET_DIR.\n"
           "  ostrivo-cli list BACKUP_DIR\n"
           "      Lists the archives a restore of BACKUP_DIR would extract, in order.\n"
           "  ostrivo-cli run [NAME ...]\n"
           "      Runs the named profiles of config.json in the working directory once each\n"
           "      (all profiles when none is named), in tab order.\n"
           "  ostrivo-cli --version | --help\n"
           "\n"
           "Log lines go to standard output as they appear; a progress bar goes to standard\n"
           "error while it is a terminal.\n"
           "Exit status: 0 success; 1 failure; 2 wrong usage; 3 backup succeeded but entries\n"
           "were skipped (for run: the worst of the runs).\n";
}

int main(int argc, char** argv) {
    use_utf8_console();
    Args args = utf8_arguments(argc, argv);
    if (args.empty()) {
        std::fputs(usage_text(), stderr);
        return kExitUsage;
    }
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(usage_text(), stdout);
        return kExitOk;
    }
    if (command == "--version") {
        std::printf("ostrivo-cli %s\n", OSTRIVO_VERSION);
        return kExitOk;
    }
    if (command == "backup") return cli_backup(args);
    if (command == "restore") return cli_restore(args);
    if (command == "list") return cli_list(args);
    if (command == "run") return cli_run(args);
    std::fprintf(stderr, "ostrivo-cli: unknown command '%s'\n\n%s", command.c_str(), usage_text());
    return kExitUsage;
}
