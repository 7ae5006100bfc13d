// The process-wide run state shared by the update engine, batch mode and the windows. There is
// one update run at a time in a process; every piece of state a run needs beyond its own locals
// lives here, as plain process-wide variables.
#pragma once

#include <memory>
#include <string>

#include "platform/file_stream.h"
#include "platform/memory_stream.h"

namespace upd {

// The target directory; always ends with a path delimiter when a run starts. Start value: the
// current directory at process start.
extern std::string TargetDir;
// Set when a run fails; never set back for the life of the process.
extern bool UpdateFailed;
// Set once by batch mode before its first run.
extern bool AutoMode;
// Whether batch mode saves the change log to a ".log" or ".err" file; a constant.
inline constexpr bool SaveLogFiles = true;
// From the header of the update file the latest run opened.
extern bool AllOrNothing;

// The exit code the process must end with once the current run has been reported: 1 after a
// payload whose Huffman tables are corrupt (launchers test for it), otherwise 0. Set by the
// update run, read by the front ends.
extern int ExitCodeAfterRun;

// The streams of a run. Each reference owns its stream; none outlives the run that made it.
extern std::unique_ptr<TFileStream> UpdFileStream;
extern std::unique_ptr<TMemoryStream> ChangesStream;
extern std::unique_ptr<TMemoryStream> DiffStream;
extern std::unique_ptr<TFileStream> OldFileStream;
extern std::unique_ptr<TFileStream> NewFileStream;

// Gives every variable its start value (done once at module start-up; tests call it again).
void ResetRunState();
// Sets TargetDir from a folder name, adding the final delimiter when it is missing.
void SetTargetDir(const std::string& dir);

}  // namespace upd
