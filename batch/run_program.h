// Starting the follow-on program.
#pragma once

#include <string>

namespace upd {

// Starts the program of CommandLine (see SplitCommandLine in platform/process.h) in the
// current directory. Hidden has no counterpart here (there is no window to hide). With
// WaitForIdle, waits until the program has started, and then, with WaitForEnd, until it has
// ended; WaitForEnd alone has no effect. True when the process was created; nothing is shown
// when it was not.
bool RunProgram(const std::string& CommandLine, bool Hidden, bool WaitForIdle, bool WaitForEnd);

}  // namespace upd
