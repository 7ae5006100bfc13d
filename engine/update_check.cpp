/*
 * Makes a dry run of an update file: it checks the header and payload CRC, unpacks the payload
 * into memory and walks the 285-byte records as a run would. Each record gets a TRecordCheck, and
 * no file is touched. Faults that would make a run refuse the whole file raise EUpdateFileError,
 * while a problem with a single record only becomes a verdict. CheckPatch peeks into the patch
 * data behind a record and then puts the stream back, so the walk's own positioning stays in
 * charge.
 */
#include "engine/update_check.h"

#include "app/runstate/run_state.h"
#include "codec/Lh5Unit.h"
#include "engine/DoUpdate.h"
#include "engine/update_reader.h"
#include "platform/files.h"

namespace upd {
namespace {

// The verdict for a patch record; the payload stands right behind the record.
TRecordCheck CheckPatch(const std::string& path, const TFileChange& change, TMemoryStream& payload,
                        bool allOrNothing, TRecordCheck check) {
    if (!FileExists(path)) {
        return {check.Name, "file not found", false};
    }
    TFileFingerprint found;
    try {
        GetFileFingerprint(path, found);
    } catch (const Exception& e) {
        return {check.Name, "cannot be read: " + e.Message(), false};
    }
    // The new fingerprint is tested first, so a file that already matches the target version is
    // reported as updated rather than as the wrong version.
    if (found == change.NewFingerprint) {
        return {check.Name, "already updated", false};
    }
    if (found != change.OldFingerprint) {
        return {check.Name, "not the expected version", false};
    }
    const std::int64_t at = payload.Position();
    const std::int32_t diffSize = ReadInt32(payload);
    // The length includes the 4-byte CRC that ends the patch data, so it must be at least 4. A
    // length running past the payload condemns the whole file, not just this record.
    if (diffSize < 4 || diffSize > payload.Size() - payload.Position()) {
        throw EUpdateFileError(kCorruptUpdateFile);
    }
    const std::uint32_t crc =
        CalcCrc32(payload.Data() + payload.Position(), static_cast<std::size_t>(diffSize - 4));
    payload.SetPosition(payload.Position() + diffSize - 4);
    const auto stored = static_cast<std::uint32_t>(ReadInt32(payload));
    // This returns the stream to the length field, where the caller left it before the call.
    payload.SetPosition(at);
    if (crc != stored) {
        return {check.Name, "corrupt difference data", false};
    }
    // A read-only file counts as refused only outside an all-or-nothing update, and only once the
    // data has proved sound.
    if (!allOrNothing && FileIsReadOnly(path)) {
        return {check.Name, "read-only, would be refused", false};
    }
    return {check.Name, "would patch", true};
}

}  // namespace

std::vector<TRecordCheck> CheckUpdateFile(const std::string& UpdateFileName) {
    std::unique_ptr<TFileStream> file;
    TUpdateFileHeader header = ReadUpdateFileHeader(UpdateFileName, file);
    CheckPayloadCrc(*file, header);
    TMemoryStream payload;
    try {
        Lh5Decode(*file, payload);
    } catch (const ELh5Error&) {
        throw EUpdateFileError(kCorruptUpdateFile);
    }
    const bool allOrNothing = header.AllOrNothing != 0;
    std::vector<TRecordCheck> checks;
    std::uint8_t record[kFileChangeSize];
    payload.SetPosition(0);
    while (payload.Read(record, kFileChangeSize) == kFileChangeSize) {
        const TFileChange change = TFileChange::FromBytes(record);
        const std::int64_t behind = payload.Position();
        TRecordCheck check{DisplayName(change), "", true};
        std::int64_t next;
        if (const auto length = KnownDataLength(change)) {
            next = behind + *length;
        } else {
            // Patch and unknown actions carry their own length field: a length of 96 at behind
            // 5000 gives next 5100. The stream is rewound so that CheckPatch reads the field
            // again.
            next = behind + 4 + std::int64_t{ReadInt32(payload)};
            payload.SetPosition(behind);
        }
        if (next < LeastNextRecord(change, behind) || next > payload.Size()) {
            throw EUpdateFileError(kCorruptUpdateFile);
        }
        if (change.Action < actPatch || change.Action > actReplace) {
            check.Verdict = "unknown action " + std::to_string(change.Action) + ", skipped";
        } else {
            std::string path;
            try {
                path = ResolveRecordName(change.FileNameText());
            } catch (const EDifferenceError& e) {
                check = {check.Name, e.Message(), false};
                path.clear();
            }
            if (!path.empty()) {
                const bool exists = FileExists(path);
                // This is computed before the switch. For patches, CheckPatch makes its own
                // read-only test after its fingerprint checks, so the override below skips them.
                const bool refused = exists && !allOrNothing && FileIsReadOnly(path);
                switch (change.Action) {
                    case actPatch:
                        check = CheckPatch(path, change, payload, allOrNothing, check);
                        break;
                    case actAdd:
                        check.Verdict =
                            exists ? "would add, replacing the existing file" : "would add";
                        break;
                    case actDelete:
                    case actReplace:
                        check.Verdict = !exists                      ? "file not found, skipped"
                                        : change.Action == actDelete ? "would delete"
                                                                     : "would replace";
                        break;
                }
                if (refused && check.WouldApply && change.Action != actPatch) {
                    check = {check.Name, "read-only, would be refused", false};
                }
            }
        }
        checks.push_back(check);
        payload.SetPosition(next);
    }
    return checks;
}

}  // namespace upd
