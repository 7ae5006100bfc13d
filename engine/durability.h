// Folder entries changed by a run (renames into place, set-asides, deletes) are flushed to disk
// once, at the end of the run, rather than after every change. A new version's data is always
// flushed before its rename, so a power cut in between loses at most the rename: the old
// version is still whole under its name.
#pragma once

#include <string>

namespace upd {

void NoteChangedFolder(const std::string& folder);
// Flushes every folder noted since the last call.
void SyncChangedFolders();

}  // namespace upd
