// Starting a program from a command line, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace upd {

// The program and its arguments as a command line names them, taken the way the original
// platform takes them: a quoted first word is the program; otherwise the whole text is the
// program when it names an existing file, else its first blank-delimited word. The arguments
// follow the usual rules: blanks separate, double quotes group, backslashes escape a quote.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

struct TStartedProcess {
    bool Created = false;
    int ExitStatus = -1;  // only when waited for its end: the exit code, or -1
};

// Starts the program of commandLine in the caller's current directory with the caller's
// environment and its standard input, output and error, and no other open file. A program
// named without a folder is looked up in the current directory first, then along PATH. With
// waitForEnd, waits until it has ended. Creation has happened once the program is running
// (its image was loaded), so a program that cannot be run is not "created".
TStartedProcess StartProcess(const std::string& commandLine, bool waitForEnd);

}  // namespace upd
