// The update file: an 84-byte header, then the payload (a 4-byte unpacked size and an -lh5-
// stream to the end of the file). The unpacked payload is a series of 285-byte file-change
// records, each followed by the data its action needs. All integers are little-endian and no
// field is padded, on every host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "codec/aCRC32.h"
#include "platform/stream.h"

namespace upd {

inline constexpr std::string_view UpdateIdLabel = "Zorvan-32  1.03";
inline constexpr std::string_view OldUpdateIdLabel = "Zorvan-32  1.02";

inline constexpr std::size_t kIdLabelSize = 15;
inline constexpr std::size_t kVersionLabelSize = 32;
inline constexpr std::size_t kHeaderSize = 84;
inline constexpr std::size_t kPayloadOffset = kHeaderSize;
inline constexpr std::size_t kFileChangeSize = 285;

// A short string: a length byte, then the characters. A length larger than the field holds is
// cut to the field (never read beyond it).
std::string ShortStringText(const std::uint8_t* field, std::size_t fieldSize);
// Fills a short-string field; text must fit (fieldSize - 1 bytes at most).
void SetShortString(std::uint8_t* field, std::size_t fieldSize, std::string_view text);

struct TUpdateFileHeader {
    char IdLabel[kIdLabelSize] = {};
    std::uint8_t OldVersion[kVersionLabelSize] = {};
    std::uint8_t NewVersion[kVersionLabelSize] = {};
    std::uint8_t AllOrNothing = 0;
    std::uint32_t PayloadCrc = 0;

    std::string IdLabelText() const { return std::string(IdLabel, kIdLabelSize); }
    // The labels as stored (Windows-1252 bytes), at most 31 characters.
    std::string OldVersionText() const { return ShortStringText(OldVersion, kVersionLabelSize); }
    std::string NewVersionText() const { return ShortStringText(NewVersion, kVersionLabelSize); }

    static TUpdateFileHeader FromBytes(const std::uint8_t* bytes);
    void ToBytes(std::uint8_t* bytes) const;
};

enum TFileAction : std::uint8_t {
    actPatch = 1,
    actAdd = 2,
    actDelete = 3,
    actReplace = 4,
};

struct TFileChange {
    std::uint8_t FileName[256] = {};
    TFileFingerprint OldFingerprint;
    TFileFingerprint NewFingerprint;
    std::uint32_t FileDate = 0;
    std::uint8_t Action = 0;

    // The stored name (Windows-1252 bytes, parts joined with "\").
    std::string FileNameText() const { return ShortStringText(FileName, sizeof FileName); }

    static TFileChange FromBytes(const std::uint8_t* bytes);
    void ToBytes(std::uint8_t* bytes) const;
};

// Reads a little-endian signed 32-bit length or size field; EReadError when the stream ends
// inside it.
std::int32_t ReadInt32(TStream& stream);

// Where the data behind a record ends, counted from the first byte behind the record, for the
// actions whose data length the record itself gives (patch data and unknown actions carry
// their own length field, so nullopt).
std::optional<std::int64_t> KnownDataLength(const TFileChange& change);
// The least position, in the unpacked payload, at which the record after this one may begin;
// behind is the first byte behind this record. Patch data and unknown actions must at least
// pass their own length fields (a patch also its CRC); a walk that would stop short of this,
// or go past the payload's end, cannot be trusted any further.
std::int64_t LeastNextRecord(const TFileChange& change, std::int64_t behind);
const char* ActionName(std::uint8_t action);

}  // namespace upd
