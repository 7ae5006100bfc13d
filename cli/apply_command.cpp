// update-cli apply [--target DIR] FILE.upd: one update run as the main window does it.
// update-cli check [--target DIR] FILE.upd: what such a run would do, changing nothing.
#include <cstdio>

#include "app/runstate/run_state.h"
#include "cli/command.h"
#include "cli/terminal_front_end.h"
#include "engine/DoUpdate.h"
#include "engine/update_check.h"
#include "platform/files.h"

namespace upd::cli {
namespace {

// Parses "[--target DIR] FILE.upd"; sets TargetDir. False (after a usage message) when the
// words are off.
bool ParseTargetAndFile(const std::vector<std::string>& args, const char* command,
                        std::string& updateFile, int& exitCode) {
    // The target is kept local and handed to SetTargetDir only after the file argument and the
    // folder check pass, so a bad command line leaves the target folder unchanged.
    std::string target;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A "--target" given as the last word has no value; it falls through to the usage error as
        // "unexpected '--target'". A later --target overrides an earlier one.
        if (args[i] == "--target" && i + 1 < args.size()) {
            target = args[++i];
        } else if (updateFile.empty() && args[i].rfind("--", 0) != 0) {
            updateFile = args[i];
        } else {
            exitCode = UsageError(std::string(command) + ": unexpected '" + args[i] + "'");
            return false;
        }
    }
    if (updateFile.empty()) {
        exitCode = UsageError(std::string(command) + " takes an update file");
        return false;
    }
    if (!target.empty()) {
        if (!DirectoryExists(target)) {
            std::fprintf(stderr, "update-cli: no folder %s\n", target.c_str());
            exitCode = 1;
            return false;
        }
        SetTargetDir(target);
    }
    return true;
}

// The terminal front end is installed before RunUpdate so the run's messages reach the terminal.
// The exit code is ExitCodeAfterRun when the run set one, else 1 when UpdateFailed, else 0.
int RunApply(const std::vector<std::string>& args) {
    std::string updateFile;
    int exitCode = 0;
    if (!ParseTargetAndFile(args, "apply", updateFile, exitCode)) {
        return exitCode;
    }
    TTerminalFrontEnd terminal;
    terminal.Install();
    RunUpdate(updateFile);
    if (ExitCodeAfterRun != 0) {
        return ExitCodeAfterRun;
    }
    return UpdateFailed ? 1 : 0;
}

int RunCheck(const std::vector<std::string>& args) {
    std::string updateFile;
    int exitCode = 0;
    if (!ParseTargetAndFile(args, "check", updateFile, exitCode)) {
        return exitCode;
    }
    try {
        bool allApply = true;
        // Every record is printed even after one that would not apply; the exit code is 1 when any
        // record would not apply or when the check raises (an unreadable or refused file, for
        // example).
        for (const TRecordCheck& c : CheckUpdateFile(updateFile)) {
            std::printf("%-40s %s\n", c.Verdict.c_str(), c.Name.c_str());
            allApply = allApply && c.WouldApply;
        }
        return allApply ? 0 : 1;
    } catch (const Exception& e) {
        std::printf("Updates would not be applied.\n%s\n", e.what());
        return 1;
    }
}

// Orders 30 and 40 place these commands in the help text.
const bool registeredApply = RegisterCommand(
    {"apply", "[--target DIR] FILE.upd",
     "applies an update file to DIR (default: the current folder) and prints the change log", 30,
     RunApply});
const bool registeredCheck = RegisterCommand(
    {"check", "[--target DIR] FILE.upd",
     "says per record what applying the update file would do, changing nothing", 40, RunCheck});

}  // namespace
}  // namespace upd::cli
