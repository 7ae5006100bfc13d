// update-cli registry get|set: reads or sets a counter value by hand, in the machine-wide store
// or, with --user, the user's own.
#include <cstdio>

#include "batch/registry_values.h"
#include "cli/command.h"

namespace upd::cli {
namespace {

int RunRegistry(const std::vector<std::string>& args) {
    std::vector<std::string> words;
    TRootKey root = HKEY_LOCAL_MACHINE;
    for (const std::string& arg : args) {
        if (arg == "--user") {
            root = HKEY_CURRENT_USER;
        } else {
            words.push_back(arg);
        }
    }
    if (words.size() == 2 && words[0] == "get") {
        std::string value;
        ReadRegPathValue(root, words[1], value);
        std::printf("%s\n", value.c_str());
        return 0;
    }
    if (words.size() == 3 && words[0] == "set") {
        WriteRegPathValue(root, words[1], words[2]);
        return 0;
    }
    return UsageError("registry takes 'get PATH' or 'set PATH VALUE'");
}

const bool registered = RegisterCommand(
    {"registry", "get|set [--user] PATH [VALUE]",
     "reads or sets a string value such as a batch counter (PATH: Software\\Example\\Level);\n"
     "      machine-wide store, or the user's with --user; UPDATE_REGISTRY_DIR moves both",
     60, RunRegistry});

}  // namespace
}  // namespace upd::cli
