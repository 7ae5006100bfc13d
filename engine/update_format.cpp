/*
 * Converts the fixed-layout header and file-change record between raw bytes and structs. Every
 * integer is assembled byte by byte, so the result does not depend on host byte order or struct
 * padding. The file also reads the payload's length fields and supplies the rules a record walk
 * uses to find where the next record starts.
 */
#include "engine/update_format.h"

#include <algorithm>
#include <cstring>

namespace upd {
namespace {

std::uint32_t Le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

TFileFingerprint FingerprintAt(const std::uint8_t* p) {
    // A fingerprint takes 12 bytes: Crc, SizeHigh and SizeLow, four bytes each.
    return {Le32(p), Le32(p + 4), Le32(p + 8)};
}

void PutFingerprint(std::uint8_t* p, const TFileFingerprint& f) {
    PutLe32(p, f.Crc);
    PutLe32(p + 4, f.SizeHigh);
    PutLe32(p + 8, f.SizeLow);
}

}  // namespace

std::string ShortStringText(const std::uint8_t* field, std::size_t fieldSize) {
    // The length byte is clamped to the field: a 32-byte field whose first byte says 40 yields 31
    // characters.
    const std::size_t length = std::min<std::size_t>(field[0], fieldSize - 1);
    return std::string(reinterpret_cast<const char*>(field + 1), length);
}

void SetShortString(std::uint8_t* field, std::size_t fieldSize, std::string_view text) {
    const std::size_t length = std::min(text.size(), fieldSize - 1);
    // Zeroing first leaves every byte past the text at zero.
    std::memset(field, 0, fieldSize);
    field[0] = static_cast<std::uint8_t>(length);
    std::memcpy(field + 1, text.data(), length);
}

TUpdateFileHeader TUpdateFileHeader::FromBytes(const std::uint8_t* bytes) {
    TUpdateFileHeader h;
    std::memcpy(h.IdLabel, bytes, kIdLabelSize);
    // The offsets follow the sizes: label at 0..14, old version at 15..46, new version at 47..78,
    // flag at 79 and CRC at 80..83, 84 bytes in all.
    std::memcpy(h.OldVersion, bytes + 15, kVersionLabelSize);
    std::memcpy(h.NewVersion, bytes + 47, kVersionLabelSize);
    h.AllOrNothing = bytes[79];
    h.PayloadCrc = Le32(bytes + 80);
    return h;
}

void TUpdateFileHeader::ToBytes(std::uint8_t* bytes) const {
    std::memcpy(bytes, IdLabel, kIdLabelSize);
    std::memcpy(bytes + 15, OldVersion, kVersionLabelSize);
    std::memcpy(bytes + 47, NewVersion, kVersionLabelSize);
    bytes[79] = AllOrNothing;
    PutLe32(bytes + 80, PayloadCrc);
}

TFileChange TFileChange::FromBytes(const std::uint8_t* bytes) {
    TFileChange c;
    std::memcpy(c.FileName, bytes, sizeof c.FileName);
    // The name sits at 0..255, the old fingerprint at 256..267, the new one at 268..279, the date
    // at 280..283 and the action at 284, 285 bytes in all.
    c.OldFingerprint = FingerprintAt(bytes + 256);
    c.NewFingerprint = FingerprintAt(bytes + 268);
    c.FileDate = Le32(bytes + 280);
    c.Action = bytes[284];
    return c;
}

void TFileChange::ToBytes(std::uint8_t* bytes) const {
    std::memcpy(bytes, FileName, sizeof FileName);
    PutFingerprint(bytes + 256, OldFingerprint);
    PutFingerprint(bytes + 268, NewFingerprint);
    PutLe32(bytes + 280, FileDate);
    bytes[284] = Action;
}

std::int32_t ReadInt32(TStream& stream) {
    std::uint8_t b[4];
    stream.ReadBuffer(b, 4);
    return static_cast<std::int32_t>(Le32(b));
}

std::optional<std::int64_t> KnownDataLength(const TFileChange& change) {
    switch (change.Action) {
        case actAdd:
        case actReplace:
            return change.NewFingerprint.SizeLow;
        case actDelete:
            // A delete carries no data behind its record.
            return 0;
        default:
            return std::nullopt;
    }
}

std::int64_t LeastNextRecord(const TFileChange& change, std::int64_t behind) {
    if (change.Action == actPatch) {
        // Patch data holds at least its 4-byte length field and its trailing 4-byte CRC.
        return behind + 8;
    }
    // Unknown actions must pass their own 4-byte length field, while add, replace and delete may
    // end right behind the record.
    return KnownDataLength(change) ? behind : behind + 4;
}

const char* ActionName(std::uint8_t action) {
    switch (action) {
        case actPatch:
            return "patch";
        case actAdd:
            return "add";
        case actDelete:
            return "delete";
        case actReplace:
            return "replace";
        default:
            return "unknown";
    }
}

}  // namespace upd
