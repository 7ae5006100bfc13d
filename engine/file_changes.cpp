// The file change actions: patch, add, delete, replace. Each verifies the new version under
// the run's temporary name before the target moves, and tells the run where the next record
// begins (NextPos) as soon as it can.
//
// Without an undo journal a new version replaces the target in one atomic rename, so a
// failure at any point leaves the old version in place; with a journal the original is set
// aside under a temporary name first, so that the run can put it back.
#include <algorithm>
#include <exception>
#include <limits>
#include <new>

#include "app/runstate/run_state.h"
#include "codec/aDiff.h"
#include "engine/DoUpdate.h"
#include "engine/durability.h"
#include "platform/file_stream.h"
#include "platform/files.h"

namespace upd {
namespace {

const char* const kCannotReplace =
    "Cannot replace file. The file may be read-only. If so, change the attribute and try again.";
const char* const kCannotDelete =
    "Cannot delete old file. The file may be read-only. If so, change the attribute and try "
    "again.";

std::string MessageOf(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
        return "Out of memory.";
    }
    return e.what();
}

// Runs f; any error becomes "<its message>\r\nFile may be in use by another process or may be
// marked read-only.".
template <class F>
void InUseGuard(F f) {
    try {
        f();
    } catch (const std::exception& e) {
        throw EDifferenceError(MessageOf(e) +
                               "\r\nFile may be in use by another process or may be marked "
                               "read-only.");
    }
}

// Runs f; any error becomes message.
template <class F>
void ReplacingGuard(const char* message, F f) {
    try {
        f();
    } catch (const std::exception&) {
        throw EDifferenceError(message);
    }
}

std::int32_t ChangesPosition() {
    return static_cast<std::int32_t>(ChangesStream->Position());
}

// A position behind the payload's data, kept within 32 bits: a sum past the largest position
// still lies past the end of the payload, which the record loop refuses.
std::int32_t PositionPlus(std::int64_t base, std::int64_t length) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(base + length, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
}

// Creates the missing folders on the way to fullName, oldest first; gives the ones it made.
std::vector<std::string> CreateMissingFolders(const std::string& fullName) {
    std::vector<std::string> made;
    const std::string dir = ExtractFileDir(fullName);
    std::size_t at = TargetDir.size();
    while (at <= dir.size()) {
        std::size_t next = dir.find(kPathDelimiter, at);
        if (next == std::string::npos) {
            next = dir.size();
        }
        const std::string prefix = dir.substr(0, next);
        if (!DirectoryExists(prefix)) {
            if (!CreateDir(prefix)) {
                break;  // the rename into place fails and says so
            }
            made.push_back(prefix);
        }
        at = next + 1;
    }
    return made;
}

// Moves the verified new version from tempName to fullName.
void PutInPlace(const std::string& tempName, const std::string& fullName, TUndoList* undoList) {
    const std::vector<std::string> madeFolders = CreateMissingFolders(fullName);
    bool placed;
    if (undoList != nullptr) {
        undoList->CreatedDirs.insert(undoList->CreatedDirs.end(), madeFolders.begin(),
                                     madeFolders.end());
        SetAsideFile(fullName, undoList);
        placed = RenameFile(tempName, fullName);
    } else {
        // A read-only target is refused as its deletion would be.
        if (FileExists(fullName) && FileIsReadOnly(fullName)) {
            throw EDifferenceError(kCannotDelete);
        }
        placed = ReplaceFile(tempName, fullName);
    }
    if (!placed) {
        if (undoList == nullptr) {
            for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) {
                RemoveDir(*it);
            }
        }
        throw EDifferenceError(kCannotReplace);
    }
    NoteChangedFolder(ExtractFileDir(fullName));
    if (undoList != nullptr) {
        undoList->Entries.back().FullName = fullName;
    }
}

// Writes the record's new file from the payload to tempName and checks it; then puts it in
// place. With replacing set (a replace without a journal) the delete's log entry is written
// once the new version has taken the old one's place.
void AddFileImpl(const std::string& tempName, const std::string& fullName, std::int32_t& nextPos,
                 const TFileChange& change, TUndoList* undoList, bool replacing) {
    TFileFingerprint written;
    InUseGuard([&] {
        nextPos = PositionPlus(ChangesStream->Position(), change.NewFingerprint.SizeLow);
        NewFileStream = TFileStream::Create(tempName);
        NewFileStream->CopyFrom(*ChangesStream, change.NewFingerprint.SizeLow);
        NewFileStream->SetDosDate(change.FileDate);
        const TSizeHalves size = SplitSize(static_cast<std::uint64_t>(NewFileStream->Size()));
        written.SizeHigh = size.High;
        written.SizeLow = size.Low;
        NewFileStream->SetPosition(0);
        written.Crc = CrcOfStreamRest(*NewFileStream);
        NewFileStream->Flush();
        NewFileStream.reset();
    });
    if (written != change.NewFingerprint) {
        throw EDifferenceError("Added file fails CRC check.");
    }
    PutInPlace(tempName, fullName, undoList);
    if (replacing) {
        ChangeLog.Add("Deleted obsolete file:\r\n   " + DisplayName(change) + "\r\n");
    }
    ChangeLog.Add("Added new file:\r\n   " + DisplayName(change) + "\r\n");
}

}  // namespace

void PatchFile(const std::string& TempName, const std::string& FullName, std::int32_t& NextPos,
               const TFileChange& Change, const std::string& OldVersion,
               const std::string& NewVersion, TUndoList* UndoList) {
    if (!FileExists(FullName)) {
        throw EDifferenceError("File not found.");
    }
    TFileFingerprint found;
    InUseGuard([&] {
        GetFileFingerprint(FullName, found);
        OldFileStream = TFileStream::OpenRead(FullName);
        NewFileStream = TFileStream::Create(TempName);
    });
    if (found == Change.NewFingerprint) {
        throw EDifferenceError("File already updated to version \"" + NewVersion + "\"");
    }
    if (found != Change.OldFingerprint) {
        throw EDifferenceError("File is not expected version \"" + OldVersion + "\"");
    }
    std::uint32_t diffCrc = 0;
    ReplacingGuard(kCorruptUpdateFile, [&] {
        DiffStream->Clear();
        const std::int32_t diffSize = ReadInt32(*ChangesStream);
        const std::int64_t behindSize = ChangesStream->Position();
        NextPos = PositionPlus(behindSize, diffSize);
        // A size below 4 or past the payload's end cannot be followed; the record loop ends
        // the run as a corrupt update file.
        if (diffSize < 4 || diffSize > ChangesStream->Size() - behindSize) {
            throw EReadError();
        }
        DiffStream->CopyFrom(*ChangesStream, diffSize - 4);
        diffCrc = static_cast<std::uint32_t>(ReadInt32(*ChangesStream));
    });
    DiffStream->SetPosition(0);
    if (CrcOfStreamRest(*DiffStream) != diffCrc) {
        throw EDifferenceError(kCorruptUpdateFile);
    }
    ReplacingGuard("Error applying changes.", [&] {
        ApplyDifferences(*DiffStream, *OldFileStream, *NewFileStream, DiffProgress);
    });
    NewFileStream->SetDosDate(Change.FileDate);
    InUseGuard([&] { NewFileStream->Flush(); });
    OldFileStream.reset();
    NewFileStream.reset();
    TFileFingerprint rebuilt;
    InUseGuard([&] { GetFileFingerprint(TempName, rebuilt); });
    if (rebuilt != Change.NewFingerprint) {
        throw EDifferenceError("Updated file fails CRC check.");
    }
    PutInPlace(TempName, FullName, UndoList);
    ChangeLog.Add("Updated file to version \"" + NewVersion + "\":\r\n   " + DisplayName(Change) +
                  "\r\n");
}

void AddFile(const std::string& TempName, const std::string& FullName, std::int32_t& NextPos,
             const TFileChange& Change, TUndoList* UndoList) {
    AddFileImpl(TempName, FullName, NextPos, Change, UndoList, false);
}

void DeleteObsoleteFile(const std::string& FullName, const std::string& LogName,
                        std::int32_t& NextPos, TUndoList* UndoList) {
    if (NextPos == 0) {
        NextPos = ChangesPosition();
    }
    if (!FileExists(FullName)) {
        throw EHarmlessDifferenceError("File not found.");
    }
    SetAsideFile(FullName, UndoList);
    if (UndoList != nullptr) {
        UndoList->Entries.back().FullName = FullName;
    }
    NoteChangedFolder(ExtractFileDir(FullName));
    ChangeLog.Add("Deleted obsolete file:\r\n   " + LogName + "\r\n");
}

void ApplyFileChange(std::string& FullName, const std::string& TempName, const TFileChange& Change,
                     std::int32_t& NextPos, const std::string& OldVersion,
                     const std::string& NewVersion, TUndoList* UndoList) {
    OldFileStream.reset();
    NewFileStream.reset();
    FullName = DisplayName(Change);
    ProgressDlg.SetFileName(FullName);
    ProgressDlg.SetCurrentCompleted(0);
    ProgressDlg.SetCompleted(ChangesPosition());

    auto finish = [&] {
        OldFileStream.reset();
        NewFileStream.reset();
        DeleteFile(TempName);
    };
    try {
        if (Change.Action >= actPatch && Change.Action <= actReplace) {
            std::string path;
            try {
                path = ResolveRecordName(Change.FileNameText());
            } catch (const EDifferenceError&) {
                if (const auto length = KnownDataLength(Change)) {
                    NextPos = PositionPlus(ChangesStream->Position(), *length);
                }
                throw;
            }
            switch (Change.Action) {
                case actPatch:
                    PatchFile(TempName, path, NextPos, Change, OldVersion, NewVersion, UndoList);
                    break;
                case actAdd:
                    AddFile(TempName, path, NextPos, Change, UndoList);
                    break;
                case actDelete:
                    DeleteObsoleteFile(path, FullName, NextPos, UndoList);
                    break;
                case actReplace:
                    NextPos =
                        PositionPlus(ChangesStream->Position(), Change.NewFingerprint.SizeLow);
                    if (UndoList != nullptr) {
                        DeleteObsoleteFile(path, FullName, NextPos, UndoList);
                        AddFile(TempName, path, NextPos, Change, UndoList);
                    } else {
                        // Without a journal the old file stays until the new one replaces it,
                        // so a failed add leaves it where it was.
                        if (!FileExists(path)) {
                            throw EHarmlessDifferenceError("File not found.");
                        }
                        if (FileIsReadOnly(path)) {
                            throw EDifferenceError(kCannotDelete);
                        }
                        AddFileImpl(TempName, path, NextPos, Change, nullptr, true);
                    }
                    break;
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

}  // namespace upd
