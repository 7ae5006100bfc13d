// The update engine: safe replacement and the undo journal, the file change actions, and one
// update run from opening the update file to reporting its change log. Works on the shared
// run state (app/runstate) and reaches the windows only through front_end.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/change_log.h"
#include "engine/errors.h"
#include "engine/front_end.h"
#include "engine/progress.h"
#include "engine/update_format.h"

namespace upd {

// --- Safe replacement and the undo journal -------------------------------------------------

// One entry of the undo journal of an all-or-nothing run.
struct TUndoUpdateInfo {
    std::string FullName;   // where the new version lies, or where the deleted file lay
    std::string AsideName;  // where the original was set aside; empty when there was none
};

// The journal: entries only ever appended. Also notes the folders the run created, so that an
// undo can remove them again.
struct TUndoList {
    std::vector<TUndoUpdateInfo> Entries;
    std::vector<std::string> CreatedDirs;  // in the order they were made
};

// A fresh name "Upd<hex>.TMP" in TargetDir that no file has (made with an exclusive create,
// then deleted again). Raises EDifferenceError "Cannot create a unique name for a temporary
// file." when none can be made.
void MakeTempFileName(std::string& Name);
// Moves an existing file out of the way: with a journal renames it to a temporary name and
// notes it, without one deletes it.
void SetAsideFile(const std::string& FileName, TUndoList* UndoList);
// Puts every original back, newest entry first; logs problems and never stops early.
void UndoChanges(TUndoList& UndoList);
// After a successful all-or-nothing run: deletes every set-aside original (read-only mark
// cleared first). Nothing is logged; failures are ignored.
void CleanUpSetAsideFiles(TUndoList& UndoList);

// --- File change actions ---------------------------------------------------------------------

// The native full name of a record's file: TargetDir + the name with "/" between parts, each
// part matched without regard to letter case when the exact name does not exist. Raises
// EDifferenceError "File name points outside the target directory." for an absolute name, a
// drive, an empty, "." or ".." part, or a path that leaves TargetDir through a symbolic link.
std::string ResolveRecordName(const std::string& recordName);
// What the change log shows for a record: TargetDir + the name with "/" between parts, UTF-8.
std::string DisplayName(const TFileChange& Change);

void ApplyFileChange(std::string& FullName, const std::string& TempName, const TFileChange& Change,
                     std::int32_t& NextPos, const std::string& OldVersion,
                     const std::string& NewVersion, TUndoList* UndoList);
// In the actions FullName is the native path of the record's file (ResolveRecordName); the
// change log names the file by DisplayName(Change).
void PatchFile(const std::string& TempName, const std::string& FullName, std::int32_t& NextPos,
               const TFileChange& Change, const std::string& OldVersion,
               const std::string& NewVersion, TUndoList* UndoList);
void AddFile(const std::string& TempName, const std::string& FullName, std::int32_t& NextPos,
             const TFileChange& Change, TUndoList* UndoList);
// LogName is the record's name as the change log shows it.
void DeleteObsoleteFile(const std::string& FullName, const std::string& LogName,
                        std::int32_t& NextPos, TUndoList* UndoList);

// --- The update run --------------------------------------------------------------------------

// Applies one update file to TargetDir and shows (interactive) or reports (batch, AutoMode)
// its change log. The outcome is told by ChangeLog and UpdateFailed only. Only one run may be
// in progress: a second start raises Exception("An update is already in progress.").
void RunUpdate(const std::string& UpdateFileName);
void ApplyUpdateFile(const std::string& UpdateFileName);
// Batch ending: saves ".err" and shows the log window captioned "Error in Update !" after a
// failure, otherwise saves ".log".
void ReportBatchResult(const std::string& UpdateFileName);
bool RunInProgress();

}  // namespace upd
