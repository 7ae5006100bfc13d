// The command table of update-cli. Each command file registers itself:
//     const bool registered = RegisterCommand({"info", "FILE.upd", "...", 10, RunInfo});
#pragma once

#include <string>
#include <vector>

namespace upd::cli {

struct TCommand {
    std::string Name;
    std::string Arguments;  // shown after the name in the usage text
    std::string Summary;
    int Order;                                         // place in the help text
    int (*Run)(const std::vector<std::string>& args);  // args exclude the command name
};

bool RegisterCommand(TCommand command);
const std::vector<TCommand>& Commands();

// Prints "update-cli: <message>" to standard error and gives exit code 2 (bad usage).
int UsageError(const std::string& message);

}  // namespace upd::cli
