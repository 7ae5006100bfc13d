#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

extern char** environ;

namespace upd {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// One argument from pos on: blanks separate, quotes group, 2n backslashes before a quote give
// n backslashes and the quote toggles grouping, 2n+1 give n and a literal quote.
std::string NextArgument(const std::string& text, std::size_t& pos) {
    std::string arg;
    bool quoted = false;
    while (pos < text.size() && (quoted || !IsBlank(text[pos]))) {
        std::size_t slashes = 0;
        while (pos < text.size() && text[pos] == '\\') {
            ++slashes;
            ++pos;
        }
        if (pos < text.size() && text[pos] == '"') {
            arg.append(slashes / 2, '\\');
            if (slashes % 2 == 1) {
                arg += '"';
            } else if (quoted && pos + 1 < text.size() && text[pos + 1] == '"') {
                arg += '"';  // "" inside quotes is a literal quote
                ++pos;
            } else {
                quoted = !quoted;
            }
            ++pos;
        } else {
            arg.append(slashes, '\\');
            if (slashes == 0 && pos < text.size()) {
                arg += text[pos++];
            }
        }
    }
    return arg;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos < commandLine.size() && IsBlank(commandLine[pos])) {
        ++pos;
    }
    if (pos >= commandLine.size()) {
        return words;
    }
    if (commandLine[pos] == '"') {
        const std::size_t end = commandLine.find('"', pos + 1);
        words.push_back(commandLine.substr(
            pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1));
        pos = end == std::string::npos ? commandLine.size() : end + 1;
    } else if (FileExists(commandLine.substr(pos))) {
        words.push_back(commandLine.substr(pos));
        return words;
    } else {
        std::size_t end = pos;
        while (end < commandLine.size() && !IsBlank(commandLine[end])) {
            ++end;
        }
        words.push_back(commandLine.substr(pos, end - pos));
        pos = end;
    }
    while (true) {
        while (pos < commandLine.size() && IsBlank(commandLine[pos])) {
            ++pos;
        }
        if (pos >= commandLine.size()) {
            return words;
        }
        words.push_back(NextArgument(commandLine, pos));
    }
}

TStartedProcess StartProcess(const std::string& commandLine, bool waitForEnd) {
    TStartedProcess result;
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty() || words[0].empty()) {
        return result;
    }
    // A bare name in the current directory is that file; otherwise PATH is searched.
    const bool bare = words[0].find('/') == std::string::npos;
    const std::string program = bare && FileExists(words[0]) ? "./" + words[0] : words[0];
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return result;
    }
    // No handle is inherited beyond the standard three.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = 0;
    // glibc reports a failed exec as the result of the spawn, so success means the program
    // is running.
    const int rc =
        bare && program == words[0]
            ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
            : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return result;
    }
    result.Created = true;
    if (waitForEnd) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return result;
}

}  // namespace upd
