// One update run: read and check the update file, unpack its payload, walk the file-change
// records, and show or report the change log.
#include <exception>
#include <limits>
#include <new>
#include <optional>

#include "app/runstate/run_state.h"
#include "codec/Lh5Unit.h"
#include "engine/DoUpdate.h"
#include "engine/durability.h"
#include "engine/update_reader.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace upd {
namespace {

bool running = false;

void SetBusy(bool busy) {
    if (auto* cursor = FrontEnd().Cursor) {
        cursor->SetBusyCursor(busy);
    }
}

// Unpacks the payload into ChangesStream, sized up front from the payload's own size field so
// the memory is taken once.
void UnpackPayload() {
    const std::int64_t start = UpdFileStream->Position();
    std::uint8_t size[4] = {};
    if (UpdFileStream->Read(size, 4) == 4) {
        const std::int32_t unpacked = static_cast<std::int32_t>(
            std::uint32_t{size[0]} | (std::uint32_t{size[1]} << 8) |
            (std::uint32_t{size[2]} << 16) | (std::uint32_t{size[3]} << 24));
        if (unpacked > 0) {
            ChangesStream->Reserve(static_cast<std::size_t>(unpacked));
        }
    }
    UpdFileStream->SetPosition(start);
    try {
        Lh5Decode(*UpdFileStream, *ChangesStream);
    } catch (const ELh5Error&) {
        // The process is to end with exit code 1 once this run has been reported.
        ExitCodeAfterRun = 1;
        throw EUpdateFileError(kCorruptUpdateFile);
    }
}

// Walks the records from the start of ChangesStream.
void RecordLoop(const std::string& tempName, const std::string& oldVersion,
                const std::string& newVersion, TUndoList* journal) {
    const std::int64_t payloadSize = ChangesStream->Size();
    std::int32_t NextPos = 0;
    std::uint8_t record[kFileChangeSize];
    for (;;) {
        const std::int64_t start = ChangesStream->Position();
        if (ChangesStream->Read(record, kFileChangeSize) < kFileChangeSize) {
            break;
        }
        const std::int64_t behind = start + static_cast<std::int64_t>(kFileChangeSize);
        const TFileChange change = TFileChange::FromBytes(record);
        std::string FullName;
        bool undoNow = false;
        try {
            ApplyFileChange(FullName, tempName, change, NextPos, oldVersion, newVersion, journal);
        } catch (const EDifferenceError& e) {
            const bool harmless = dynamic_cast<const EHarmlessDifferenceError*>(&e) != nullptr;
            if (!harmless) {
                UpdateFailed = true;
            }
            ChangeLog.Add("Skipping file: " + FullName + "\r\n   " + e.Message() + "\r\n");
            undoNow = journal != nullptr && !harmless;
        }
        // Where the next record begins; where the action could not tell, the record's data
        // carries its own length.
        std::int64_t next = NextPos;
        if (next == 0 && !undoNow) {
            ChangesStream->SetPosition(behind);
            const std::int32_t length = ReadInt32(*ChangesStream);
            next = behind + 4 + std::int64_t{length};
        }
        // A walk that would go backwards, stop short of the record's own length fields, or go
        // past the end cannot be trusted any further.
        const std::int64_t least = LeastNextRecord(change, behind);
        const bool nextKnown = !undoNow || NextPos != 0;
        if (nextKnown && (next < least || next > payloadSize)) {
            if (journal != nullptr) {
                UndoChanges(*journal);
            }
            throw EUpdateFileError(kCorruptUpdateFile);
        }
        if (undoNow) {
            UndoChanges(*journal);
            throw EUpdateFileError("");
        }
        ChangesStream->SetPosition(next);
        NextPos = 0;
    }
}

}  // namespace

bool RunInProgress() {
    return running;
}

void ApplyUpdateFile(const std::string& UpdateFileName) {
    UpdFileStream.reset();
    DiffStream.reset();
    ChangesStream.reset();
    std::optional<TUndoList> journal;
    std::string tempName;
    auto release = [&] {
        journal.reset();
        ChangesStream.reset();
        UpdFileStream.reset();
        DiffStream.reset();
        OldFileStream.reset();
        NewFileStream.reset();
        // The run's temporary file never outlives the run, whatever stopped it.
        if (!tempName.empty() && FileExists(tempName)) {
            DeleteFile(tempName);
        }
        SyncChangedFolders();
    };
    try {
        TUpdateFileHeader header = ReadUpdateFileHeader(UpdateFileName, UpdFileStream);
        AllOrNothing = header.AllOrNothing != 0;
        const std::string oldVersion = Cp1252ToUtf8(header.OldVersionText());
        const std::string newVersion = Cp1252ToUtf8(header.NewVersionText());
        MakeTempFileName(tempName);
        CheckPayloadCrc(*UpdFileStream, header);
        DiffStream = std::make_unique<TMemoryStream>();
        ChangesStream = std::make_unique<TMemoryStream>();
        UnpackPayload();
        ChangesStream->SetPosition(0);
        ProgressDlg.SetTotal(static_cast<std::int32_t>(ChangesStream->Size()));
        ProgressDlg.Show();
        if (AllOrNothing) {
            journal.emplace();
        }
        try {
            RecordLoop(tempName, oldVersion, newVersion, journal ? &*journal : nullptr);
        } catch (const EUpdateFileError&) {
            throw;
        } catch (...) {
            // Anything else that stops the walk still puts an all-or-nothing update back.
            if (journal) {
                UndoChanges(*journal);
            }
            throw;
        }
        if (journal) {
            CleanUpSetAsideFiles(*journal);
        }
    } catch (...) {
        release();
        throw;
    }
    release();
}

void ReportBatchResult(const std::string& UpdateFileName) {
    const std::string name = ExtractFileName(UpdateFileName);
    if (UpdateFailed) {
        if (SaveLogFiles) {
            ChangeLog.SaveToFile(TargetDir + ChangeFileExt(name, ".err"));
        }
        if (auto* log = FrontEnd().Log) {
            log->SetLogCaption("Error in Update !");
            log->ShowLogModal(ChangeLog.Text());
        }
    } else if (SaveLogFiles) {
        ChangeLog.SaveToFile(TargetDir + ChangeFileExt(name, ".log"));
    }
}

void RunUpdate(const std::string& UpdateFileName) {
    if (running) {
        throw Exception("An update is already in progress.");
    }
    running = true;
    struct EndOfRun {
        ~EndOfRun() { running = false; }
    } endOfRun;

    ChangeLog.Clear();
    SetBusy(true);
    // Every failure of the update file, whatever its kind, is reported in the change log and
    // marks the run failed; none leaves the run unreported.
    auto fail = [](const std::string& message) {
        UpdateFailed = true;
        ChangeLog.Add("Updates not applied.\r\n" + message);
    };
    try {
        ApplyUpdateFile(UpdateFileName);
    } catch (const Exception& e) {
        fail(e.Message());
    } catch (const std::bad_alloc&) {
        fail("Out of memory.");
    } catch (const std::exception& e) {
        fail(e.what());
    }
    SetBusy(false);
    ProgressDlg.Hide();
    if (ChangeLog.Empty()) {
        ChangeLog.Add("There are no messages to report.");
    }
    if (AutoMode) {
        ReportBatchResult(UpdateFileName);
    } else if (auto* log = FrontEnd().Log) {
        log->ShowLogModal(ChangeLog.Text());
    }
}

}  // namespace upd
