/*
 * Defines the shared run-state variables and their two setters. TargetDir's initializer runs
 * during static initialization, so it records the directory that is current at process start;
 * ResetRunState later restores that same start state.
 */
#include "app/runstate/run_state.h"

#include "platform/files.h"

namespace upd {

std::string TargetDir = IncludeTrailingDelimiter(GetCurrentDir());
bool UpdateFailed = false;
bool AutoMode = false;
bool AllOrNothing = false;
int ExitCodeAfterRun = 0;

std::unique_ptr<TFileStream> UpdFileStream;
std::unique_ptr<TMemoryStream> ChangesStream;
std::unique_ptr<TMemoryStream> DiffStream;
std::unique_ptr<TFileStream> OldFileStream;
std::unique_ptr<TFileStream> NewFileStream;

void SetTargetDir(const std::string& dir) {
    TargetDir = IncludeTrailingDelimiter(dir);
}

void ResetRunState() {
    SetTargetDir(GetCurrentDir());
    UpdateFailed = false;
    AutoMode = false;
    AllOrNothing = false;
    ExitCodeAfterRun = 0;
    // Each reset destroys the stream the pointer owns and leaves the pointer null.
    UpdFileStream.reset();
    ChangesStream.reset();
    DiffStream.reset();
    OldFileStream.reset();
    NewFileStream.reset();
}

}  // namespace upd
