// Safe replacement and the undo journal.
//
// NOTES ON THE JOURNAL
//
// A file in the target directory is never overwritten in place. Its new version is written
// under the run's temporary name and verified first; only then does the original move.
//
// In an all-or-nothing run every change appends entries to the journal (TUndoList). An entry
// is in one of three states:
//   empty      appended by SetAsideFile; nothing on disk has moved for it yet.
//   set aside  AsideName and FullName filled: the original lies under AsideName (a temporary
//              name in TargetDir) and nothing lies at FullName.
//   in place   the new version lies at FullName (for a delete: nothing does), the original
//              still under AsideName when there was one.
// A file that had no original goes from empty straight to in place once its new version is
// renamed there, and only then gets its FullName.
//
// The run ends an all-or-nothing update in one of two ways:
//   success    CleanUpSetAsideFiles deletes every original under its AsideName;
//   failure    UndoChanges walks the entries newest first, deletes what lies at FullName and
//              renames AsideName back, then removes the folders the run created, newest first,
//              when they are empty.
// Neither removes entries: the run releases the journal afterwards. Because entries are only
// appended and undone in reverse, every state the directory passed through is restored in
// turn, whatever mix of patches, adds, deletes and replaces came before the failure.
#include "app/runstate/run_state.h"
#include "engine/DoUpdate.h"
#include "engine/durability.h"
#include "platform/files.h"

namespace upd {
namespace {

const char* const kCannotDelete =
    "Cannot delete old file. The file may be read-only. If so, change the attribute and try "
    "again.";

}  // namespace

void MakeTempFileName(std::string& Name) {
    const auto made = CreateUniqueTempFile(TargetDir, "Update");
    if (!made) {
        throw EDifferenceError("Cannot create a unique name for a temporary file.");
    }
    Name = *made;
    DeleteFile(Name);
}

void SetAsideFile(const std::string& FileName, TUndoList* UndoList) {
    if (UndoList == nullptr) {
        if (FileExists(FileName) && !DeleteFile(FileName)) {
            throw EDifferenceError(kCannotDelete);
        }
        return;
    }
    UndoList->Entries.emplace_back();
    if (!FileExists(FileName)) {
        return;
    }
    std::string aside;
    MakeTempFileName(aside);
    if (!RenameFile(FileName, aside)) {
        // The fresh name may still hold the empty file that reserved it; it is ours to remove.
        if (FileExists(aside) && FileSize(aside) == 0) {
            DeleteFile(aside);
        }
        throw EDifferenceError(kCannotDelete);
    }
    NoteChangedFolder(ExtractFileDir(FileName));
    TUndoUpdateInfo& entry = UndoList->Entries.back();
    entry.AsideName = aside;
    entry.FullName = FileName;
}

void UndoChanges(TUndoList& UndoList) {
    ChangeLog.Add("Undoing changes because this update must be \"all or nothing.\"");
    for (auto it = UndoList.Entries.rbegin(); it != UndoList.Entries.rend(); ++it) {
        if (!it->FullName.empty() && FileExists(it->FullName) && !DeleteFile(it->FullName)) {
            ChangeLog.Add("Cannot delete changed version of file\r\n   " + it->FullName);
        }
        if (!it->AsideName.empty()) {
            if (RenameFile(it->AsideName, it->FullName)) {
                NoteChangedFolder(ExtractFileDir(it->FullName));
            } else {
                ChangeLog.Add("Cannot restore original file\r\n   " + it->FullName +
                              "\r\nwhich had been temporarily renamed\r\n   " + it->AsideName);
            }
        }
    }
    for (auto it = UndoList.CreatedDirs.rbegin(); it != UndoList.CreatedDirs.rend(); ++it) {
        RemoveDir(*it);  // only succeeds while the folder is empty, which is what we want
    }
}

void CleanUpSetAsideFiles(TUndoList& UndoList) {
    for (const TUndoUpdateInfo& entry : UndoList.Entries) {
        if (entry.AsideName.empty()) {
            continue;
        }
        // A second attempt covers a passing refusal (a scanner or indexer holding the file for
        // a moment); a set-aside original left behind is litter the user has to clean up.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::int64_t attributes = FileGetAttr(entry.AsideName);
            if (attributes < 0) {
                break;
            }
            FileSetAttr(entry.AsideName, static_cast<std::uint32_t>(attributes) & ~faReadOnly);
            if (DeleteFile(entry.AsideName)) {
                break;
            }
        }
    }
}

}  // namespace upd
