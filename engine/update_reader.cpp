/*
 * Opens an update file and checks its header in two stages: first the ID label, then the two
 * version labels and the all-or-nothing byte. Any open or read failure becomes an EUpdateFileError
 * carrying the message the user sees. CheckPayloadCrc then reads the CRC field that follows and
 * compares it with the CRC of the rest of the stream.
 */
#include "engine/update_reader.h"

#include <cstring>

#include "engine/errors.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace upd {
namespace {

std::string ReadingError(const std::string& name) {
    return "Error reading the changes in file\r\n   " + name;
}

// Reads as many of count bytes as the stream has; the count read.
std::size_t ReadUpTo(TStream& stream, std::uint8_t* buffer, std::size_t count) {
    std::size_t total = 0;
    // A single Read may return fewer bytes than asked, so the loop runs until count is reached or
    // Read returns 0.
    while (total < count) {
        const std::size_t got = stream.Read(buffer + total, count - total);
        if (got == 0) {
            break;
        }
        total += got;
    }
    return total;
}

}  // namespace

TUpdateFileHeader ReadUpdateFileHeader(const std::string& name,
                                       std::unique_ptr<TFileStream>& stream) {
    if (!FileExists(name)) {
        throw EUpdateFileError("Can't find file containing changes\r\n   " + name);
    }
    // The buffer is zeroed because bytes 80..83 are never read here, so FromBytes yields
    // PayloadCrc 0 until CheckPayloadCrc fills it.
    std::uint8_t bytes[kHeaderSize] = {};
    try {
        stream = TFileStream::OpenRead(name);
        if (ReadUpTo(*stream, bytes, kIdLabelSize) < kIdLabelSize) {
            throw EUpdateFileError(ReadingError(name));
        }
    } catch (const EUpdateFileError&) {
        // The function's own refusals pass through unchanged; any other Exception, such as a
        // failed open, becomes the generic reading error.
        throw;
    } catch (const Exception&) {
        throw EUpdateFileError(ReadingError(name));
    }
    if (std::memcmp(bytes, UpdateIdLabel.data(), kIdLabelSize) != 0 &&
        std::memcmp(bytes, OldUpdateIdLabel.data(), kIdLabelSize) != 0) {
        // The label that was found is converted from Windows-1252 for the message.
        const std::string found(reinterpret_cast<const char*>(bytes), kIdLabelSize);
        throw EUpdateFileError("The file\r\n   " + name +
                               "\r\nis not an Update File supported by this version of "
                               "Update.\r\nExpecting ID label \"" +
                               std::string(UpdateIdLabel) + "\" but found \"" +
                               Cp1252ToUtf8(found) + "\" instead.");
    }
    constexpr std::size_t kLabelsAndFlag = 2 * kVersionLabelSize + 1;
    try {
        if (ReadUpTo(*stream, bytes + kIdLabelSize, kLabelsAndFlag) < kLabelsAndFlag) {
            throw EUpdateFileError(ReadingError(name));
        }
    } catch (const EUpdateFileError&) {
        throw;
    } catch (const Exception&) {
        throw EUpdateFileError(ReadingError(name));
    }
    return TUpdateFileHeader::FromBytes(bytes);
}

void CheckPayloadCrc(TStream& stream, TUpdateFileHeader& header) {
    header.PayloadCrc = static_cast<std::uint32_t>(ReadInt32(stream));
    if (CrcOfStreamRest(stream) != header.PayloadCrc) {
        throw EUpdateFileError(kCorruptUpdateFile);
    }
}

}  // namespace upd
