/*
 * Entry point of update-cli. Commands register themselves into a table kept sorted by Order, and
 * main dispatches the first argument to the command of that name, passing it the remaining
 * arguments. Help and version are answered before any lookup. A command that throws ends with
 * status 1, and a mistake on the command line ends with status 2.
 */
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "cli/command.h"

namespace upd::cli {
namespace {

std::vector<TCommand>& Table() {
    // Function-local static: it is built on first call, so commands registering from static
    // initializers in other files find it constructed whatever the initialization order.
    static std::vector<TCommand> table;
    return table;
}

void PrintHelp() {
    std::printf(
        "update-cli %s: brings an installed program's files from one version to the next by\n"
        "applying an update file (.upd), without windows.\n\n"
        "Usage: update-cli COMMAND [ARGUMENTS]\n\nCommands:\n",
        UPDATE_VERSION);
    for (const TCommand& c : Commands()) {
        std::printf("  %s %s\n      %s\n", c.Name.c_str(), c.Arguments.c_str(), c.Summary.c_str());
    }
    std::printf("\n  --help       this text\n  --version    the program's version\n");
}

}  // namespace

bool RegisterCommand(TCommand command) {
    auto& table = Table();
    table.push_back(std::move(command));
    // Re-sorted after every insertion so readers always see it ordered by Order; std::sort is not
    // stable, so commands with equal Order keep no fixed relative order.
    std::sort(table.begin(), table.end(),
              [](const TCommand& a, const TCommand& b) { return a.Order < b.Order; });
    // The true result lets a file register by initializing a namespace-scope bool, as
    // registry_command.cpp does.
    return true;
}

const std::vector<TCommand>& Commands() {
    return Table();
}

int UsageError(const std::string& message) {
    std::fprintf(stderr, "update-cli: %s\nTry 'update-cli --help'.\n", message.c_str());
    // Status 2 marks misuse of the command line, distinct from 1 for a command that threw.
    return 2;
}

}  // namespace upd::cli

int main(int argc, char** argv) {
    using namespace upd::cli;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintHelp();
        // With no command, help is shown but the run still counts as a usage error.
        return 2;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintHelp();
        return 0;
    }
    if (args[0] == "--version") {
        std::printf("update-cli %s\n", UPDATE_VERSION);
        return 0;
    }
    for (const TCommand& c : Commands()) {
        if (c.Name == args[0]) {
            try {
                // The command name is dropped: 'update-cli registry get P' calls Run with {"get",
                // "P"}.
                return c.Run(std::vector<std::string>(args.begin() + 1, args.end()));
            } catch (const std::exception& e) {
                std::fprintf(stderr, "update-cli: %s\n", e.what());
                return 1;
            }
        }
    }
    return UsageError("unknown command '" + args[0] + "'");
}
