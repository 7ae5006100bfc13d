// Batch mode: started with two or more command-line parameters, applies one update file or a
// numbered sequence of them, keeps the counter value, and starts a follow-on program.
//
//   PARAM1  the update file, or a mask whose file-name part holds "???" (Data???.upd)
//   PARAM2  the target directory
//   PARAM3  single file: the follow-on program; sequence: the registry path of the counter
//           value under HKEY_LOCAL_MACHINE (Software\Example\Level)
//   PARAM4  sequence: the follow-on program
//
// Command-line problems are shown through the front end's error box before anything changes;
// the update runs report through the engine. Update file names match without regard to case.
#pragma once

#include <string>
#include <vector>

#include "batch/counter_text.h"
#include "batch/find_files.h"
#include "batch/registry_values.h"
#include "batch/run_program.h"
#include "platform/exception.h"

namespace upd {

// The current directory could not be changed.
class EInOutError : public Exception {
  public:
    using Exception::Exception;
};

// The follow-on program named by the command line; empty when none. Kept until the process
// ends.
extern std::string FollowOnProgram;

// Params are the command-line parameters without the program name (Params[0] is the first).
// Returns true when the process is to end without the main window (a batch run was carried
// out, or the command line was refused with a message), false when no batch run is asked for.
// Registry errors, a folder that cannot be made current and errors the update run lets through
// are not caught.
bool RunBatchUpdate(const std::vector<std::string>& Params);

// The folder a follow-on program is started in: its path up to the last "/", without that
// "/" unless nothing or another "/" comes before it (/opt/app/setup gives /opt/app, /setup
// gives /). Empty for a name without a folder.
std::string ProgramFolder(const std::string& Program);

}  // namespace upd
