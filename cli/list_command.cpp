// update-cli list FILE.upd: the file-change records of an update file, one line each, and a
// summary. The payload is checked and unpacked as an update run would do it.
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <map>

#include "cli/command.h"
#include "codec/Lh5Unit.h"
#include "engine/errors.h"
#include "engine/update_reader.h"
#include "platform/codepage.h"
#include "platform/dos_time.h"
#include "platform/memory_stream.h"

namespace upd::cli {
namespace {

// Assembles the bytes little-endian, then reads them as signed: FF FF FF FF gives -1, which the
// bounds check in ListRecords then refuses.
std::int32_t SignedLe32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 |
                                     static_cast<std::uint32_t>(p[3]) << 24);
}

// A date that DosDateTimeToUnix or localtime_r cannot convert is shown as raw hex instead of
// stopping the listing.
std::string LocalDate(std::uint32_t dosDateTime) {
    char text[64];
    const std::optional<std::time_t> time = DosDateTimeToUnix(dosDateTime);
    std::tm local{};
    if (!time || localtime_r(&*time, &local) == nullptr) {
        std::snprintf(text, sizeof text, "(no date: %08X)", dosDateTime);
    } else {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    }
    return text;
}

std::string Fingerprint(const TFileFingerprint& f) {
    char text[48];
    // CRC in hex, size in decimal, for example "1A2B3C4D/1024".
    std::snprintf(text, sizeof text, "%08X/%" PRIu64, f.Crc, f.Size());
    return text;
}

// Lists the records of the unpacked payload; false when the walk would leave the payload.
bool ListRecords(const std::vector<std::uint8_t>& changes) {
    const std::uint8_t* data = changes.data();
    const std::int64_t size = static_cast<std::int64_t>(changes.size());
    std::map<int, int> perAction;
    int records = 0;
    std::int64_t pos = 0;
    // The walk goes on while a whole record fits; fewer than kFileChangeSize trailing bytes end it
    // and are reported as ignored, not as an error.
    while (size - pos >= static_cast<std::int64_t>(kFileChangeSize)) {
        const TFileChange change = TFileChange::FromBytes(data + pos);
        const std::int64_t behind = pos + static_cast<std::int64_t>(kFileChangeSize);
        std::int64_t dataLength = 0;
        if (const std::optional<std::int64_t> known = KnownDataLength(change)) {
            dataLength = *known;
        } else {
            // Patch data and unknown actions start with their own 4-byte length.
            if (size - behind < 4) {
                return false;
            }
            // Adds 4 for the prefix itself, matching the writer: an unknown action with prefix 10
            // spans 14 bytes, and a 100-byte patch stream with prefix 104 spans 108.
            dataLength = 4 + static_cast<std::int64_t>(SignedLe32(data + behind));
        }
        // Two bounds, both in 64-bit arithmetic so a length near the signed 32-bit maximum cannot
        // overflow: the data must reach at least where LeastNextRecord says the next record may
        // start, and must not run past the end of the payload.
        if (behind + dataLength < LeastNextRecord(change, behind) || dataLength > size - behind) {
            return false;
        }
        // Actions from actPatch to actReplace are printed by name, others by number; the temporary
        // string behind c_str() lives until the end of the printf call.
        std::printf("%-8s %s\n         old %s  new %s  date %s  data %" PRId64 " bytes\n",
                    change.Action >= actPatch && change.Action <= actReplace
                        ? ActionName(change.Action)
                        : ("action " + std::to_string(change.Action)).c_str(),
                    Cp1252ToUtf8(change.FileNameText()).c_str(),
                    Fingerprint(change.OldFingerprint).c_str(),
                    Fingerprint(change.NewFingerprint).c_str(), LocalDate(change.FileDate).c_str(),
                    dataLength);
        ++perAction[change.Action];
        ++records;
        // The next record starts right after this one's data.
        pos = behind + dataLength;
    }
    std::printf("%d records:", records);
    for (const auto& [action, count] : perAction) {
        if (action >= actPatch && action <= actReplace) {
            std::printf(" %d %s", count, ActionName(static_cast<std::uint8_t>(action)));
        } else {
            std::printf(" %d of action %d", count, action);
        }
    }
    std::printf("\nUnpacked size: %" PRId64 " bytes", size);
    // A walk that stops short of the end leaves trailing bytes, which are counted here.
    if (pos < size) {
        std::printf(", the last %" PRId64 " ignored", size - pos);
    }
    std::printf("\n");
    return true;
}

int RunList(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        return UsageError("list takes one update file");
    }
    try {
        std::unique_ptr<TFileStream> stream;
        TUpdateFileHeader header = ReadUpdateFileHeader(args[0], stream);
        // The CRC is checked before unpacking, in the same order as an update run.
        CheckPayloadCrc(*stream, header);
        TMemoryStream changes;
        Lh5Decode(*stream, changes);
        std::printf("%s: %s -> %s%s\n", header.IdLabelText().c_str(),
                    Cp1252ToUtf8(header.OldVersionText()).c_str(),
                    Cp1252ToUtf8(header.NewVersionText()).c_str(),
                    header.AllOrNothing != 0 ? ", all or nothing" : "");
        // A walk that would leave the payload is reported with the same message as a corrupt -lh5-
        // stream.
        if (!ListRecords(changes.Bytes())) {
            throw ELh5Error(kLh5CorruptMessage);
        }
        return 0;
    } catch (const Exception& e) {
        // Flushes the records printed so far so they appear before the error message when both
        // streams go to the same terminal.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

const bool registered = RegisterCommand(
    {"list", "FILE.upd", "lists the file-change records of an update file", 20, RunList});

}  // namespace
}  // namespace upd::cli
