// Batch mode: started with two or more command-line parameters, applies one update file or a
// numbered sequence of them, keeps the counter value, and starts a follow-on program.
#pragma once

#include <string>
#include <vector>

namespace upd {

// Params are the command-line parameters without the program name (Params[0] is the first).
// Returns true when the process is to end without the main window (a batch run was carried
// out, or the command line was refused with a message), false when no batch run is asked for.
bool RunBatchUpdate(const std::vector<std::string>& Params);

}  // namespace upd
