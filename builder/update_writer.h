// Writing update files record by record. The tree builder (update-cli build) and the tests
// use it; the tests also use it to make deliberately wrong files (wrong fingerprints, bad
// CRCs, unknown actions, truncated data) by editing entries or bytes before packing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/update_format.h"
#include "platform/exception.h"

namespace upd {

// A name, label or size the format cannot hold.
class EBuildError : public Exception {
public:
    using Exception::Exception;
};

using TByteSpan = std::span<const std::uint8_t>;

// One entry of the unpacked payload: a record and exactly the bytes written behind it.
struct TPayloadEntry {
    TFileChange Change;
    std::vector<std::uint8_t> Data;
};

// The fingerprint of a whole file's content.
TFileFingerprint FingerprintOf(TByteSpan content);

// A record for name (UTF-8, parts joined with "\"), stored as Windows-1252. Raises EBuildError
// when the name cannot be encoded or is longer than 255 bytes.
TFileChange MakeChange(std::uint8_t action, std::string_view name);

// Patch: fingerprints of both versions, the generated difference stream with its size and CRC.
TPayloadEntry PatchEntry(std::string_view name, TByteSpan oldContent, TByteSpan newContent,
                         std::uint32_t fileDate);
// Patch from a given difference stream, with a given DiffCrc (its real CRC when absent).
TPayloadEntry PatchEntryFromStream(std::string_view name, const TFileFingerprint& oldFingerprint,
                                   const TFileFingerprint& newFingerprint, std::uint32_t fileDate,
                                   TByteSpan diffStream,
                                   std::optional<std::uint32_t> diffCrc = std::nullopt);
TPayloadEntry AddEntry(std::string_view name, TByteSpan content, std::uint32_t fileDate);
TPayloadEntry ReplaceEntry(std::string_view name, TByteSpan content, std::uint32_t fileDate);
TPayloadEntry DeleteEntry(std::string_view name);
// An action the reader does not know: a 4-byte length, then data.
TPayloadEntry UnknownEntry(std::uint8_t action, std::string_view name, TByteSpan data);

// The unpacked payload: each record's 285 bytes followed by its data.
std::vector<std::uint8_t> SerializePayload(const std::vector<TPayloadEntry>& entries);

struct TUpdateFileOptions {
    std::string IdLabel = std::string(UpdateIdLabel);  // 15 bytes
    std::string OldVersion;                            // UTF-8, at most 31 bytes as Windows-1252
    std::string NewVersion;
    std::uint8_t AllOrNothing = 0;
};

// Header (with the payload CRC), the 4-byte unpacked size and the -lh5- stream of payload.
// Raises EBuildError for a label that cannot be encoded or is longer than 31 bytes.
std::vector<std::uint8_t> MakeUpdateFile(const TUpdateFileOptions& options, TByteSpan payload);
// Writes bytes to a new file at path (replacing it).
void SaveFile(const std::string& path, TByteSpan bytes);

}  // namespace upd
