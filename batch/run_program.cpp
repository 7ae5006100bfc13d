#include "batch/run_program.h"

#include "platform/process.h"

namespace upd {

bool RunProgram(const std::string& CommandLine, bool Hidden, bool WaitForIdle, bool WaitForEnd) {
    (void)Hidden;
    // The start itself already waits until the program is running, which is all the wait for
    // input can mean without windows.
    return StartProcess(CommandLine, WaitForIdle && WaitForEnd).Created;
}

}  // namespace upd
