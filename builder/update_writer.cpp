/*
 * Turns names, contents and difference streams into payload entries (a TFileChange record plus the
 * exact bytes behind it), lays them end to end as the unpacked payload, and wraps that payload in
 * a header, a 4-byte unpacked size and an -lh5- packed stream. File names and version labels pass
 * through EncodeText, so each is converted to Windows-1252 and length-checked before any record or
 * header field is filled. Every size that ends up in the payload is held to kMaxPayload, the
 * largest signed 32-bit value, and a larger one raises EBuildError. Callers build the entries,
 * then call SerializePayload, then MakeUpdateFile, then SaveFile.
 */
#include "builder/update_writer.h"

#include <cstring>
#include <limits>

#include "builder/diff_generator.h"
#include "builder/lh5_encoder.h"
#include "platform/codepage.h"
#include "platform/file_stream.h"

namespace upd {
namespace {

constexpr std::size_t kMaxName = 255;
// One byte of the label field is kept back, so a version label holds at most kVersionLabelSize - 1
// encoded bytes, the 31 bytes that the options allow.
constexpr std::size_t kMaxLabel = kVersionLabelSize - 1;
// Positions in the unpacked payload, the payload's size and every length behind a record are
// signed 32-bit numbers.
constexpr std::size_t kMaxPayload =
    static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

// Writes v least significant byte first: 0x12345678 becomes 78 56 34 12.
void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// The limit applies to the converted text, not the UTF-8 input: "é" takes 2 bytes in UTF-8 but 1
// in Windows-1252, so 31 accented letters still fit a label. The what text starts each error
// message, for example "The file name".
std::string EncodeText(std::string_view text, std::size_t limit, const char* what) {
    const std::optional<std::string> encoded = Utf8ToCp1252(text);
    if (!encoded) {
        throw EBuildError(std::string(what) + " \"" + std::string(text) +
                          "\" cannot be written in Windows-1252.");
    }
    if (encoded->size() > limit) {
        throw EBuildError(std::string(what) + " \"" + std::string(text) + "\" is longer than " +
                          std::to_string(limit) + " bytes.");
    }
    return *encoded;
}

// Shared by AddEntry and ReplaceEntry: the whole content is the data behind the record, with no
// length prefix, and only NewFingerprint is set; OldFingerprint stays as MakeChange left it.
TPayloadEntry ContentEntry(std::uint8_t action, std::string_view name, TByteSpan content,
                           std::uint32_t fileDate) {
    // Checked before the content is copied into the entry.
    if (content.size() > kMaxPayload) {
        throw EBuildError("The file \"" + std::string(name) +
                          "\" is too large to be carried whole in an update file.");
    }
    TPayloadEntry entry{MakeChange(action, name), {content.begin(), content.end()}};
    entry.Change.NewFingerprint = FingerprintOf(content);
    entry.Change.FileDate = fileDate;
    return entry;
}

}  // namespace

// The CRC-32 of the content plus its 64-bit size split into two halves: a 5 GiB file (0x140000000
// bytes) gives high half 1 and low half 0x40000000.
TFileFingerprint FingerprintOf(TByteSpan content) {
    const std::uint64_t size = content.size();
    return {CalcCrc32(content.data(), content.size()), static_cast<std::uint32_t>(size >> 32),
            static_cast<std::uint32_t>(size)};
}

// EncodeText raises before any record is made, so every entry function below fails on a bad name
// without building a partial entry.
TFileChange MakeChange(std::uint8_t action, std::string_view name) {
    const std::string stored = EncodeText(name, kMaxName, "The file name");
    TFileChange change;
    SetShortString(change.FileName, sizeof change.FileName, stored);
    change.Action = action;
    return change;
}

TPayloadEntry PatchEntry(std::string_view name, TByteSpan oldContent, TByteSpan newContent,
                         std::uint32_t fileDate) {
    const std::vector<std::uint8_t> diff = GenerateDifferences(oldContent, newContent);
    return PatchEntryFromStream(name, FingerprintOf(oldContent), FingerprintOf(newContent),
                                fileDate, diff);
}

TPayloadEntry PatchEntryFromStream(std::string_view name, const TFileFingerprint& oldFingerprint,
                                   const TFileFingerprint& newFingerprint, std::uint32_t fileDate,
                                   TByteSpan diffStream, std::optional<std::uint32_t> diffCrc) {
    // The 8 bytes kept back are the 4-byte length and the 4-byte CRC that frame the stream, so the
    // entry's whole data still stays within kMaxPayload.
    if (diffStream.size() > kMaxPayload - 8) {
        throw EBuildError("The difference stream of \"" + std::string(name) +
                          "\" is too large for an update file.");
    }
    TPayloadEntry entry{MakeChange(actPatch, name), {}};
    entry.Change.OldFingerprint = oldFingerprint;
    entry.Change.NewFingerprint = newFingerprint;
    entry.Change.FileDate = fileDate;
    entry.Data.reserve(diffStream.size() + 8);
    // The length counts the stream and the trailing CRC but not itself: a 100-byte stream is
    // stored as length 104, the 100 bytes, then the CRC, 108 bytes in all.
    AppendLe32(entry.Data, static_cast<std::uint32_t>(diffStream.size() + 4));
    entry.Data.insert(entry.Data.end(), diffStream.begin(), diffStream.end());
    // A given diffCrc is written exactly as passed, even when it does not match the stream.
    AppendLe32(entry.Data, diffCrc.value_or(CalcCrc32(diffStream.data(), diffStream.size())));
    return entry;
}

TPayloadEntry AddEntry(std::string_view name, TByteSpan content, std::uint32_t fileDate) {
    return ContentEntry(actAdd, name, content, fileDate);
}

TPayloadEntry ReplaceEntry(std::string_view name, TByteSpan content, std::uint32_t fileDate) {
    return ContentEntry(actReplace, name, content, fileDate);
}

TPayloadEntry DeleteEntry(std::string_view name) {
    return {MakeChange(actDelete, name), {}};
}

// Unlike patch data, this length counts only the data: 10 bytes are stored as length 10 followed
// by the 10 bytes, 14 bytes in all.
TPayloadEntry UnknownEntry(std::uint8_t action, std::string_view name, TByteSpan data) {
    if (data.size() > kMaxPayload - 4) {
        throw EBuildError("The data of \"" + std::string(name) + "\" is too large.");
    }
    TPayloadEntry entry{MakeChange(action, name), {}};
    AppendLe32(entry.Data, static_cast<std::uint32_t>(data.size()));
    entry.Data.insert(entry.Data.end(), data.begin(), data.end());
    return entry;
}

// Sums all sizes first so the limit is checked before anything is allocated, then copies each
// record's kFileChangeSize bytes and its data in the given order; entries are neither sorted nor
// checked for duplicate names.
std::vector<std::uint8_t> SerializePayload(const std::vector<TPayloadEntry>& entries) {
    std::size_t total = 0;
    for (const TPayloadEntry& e : entries) {
        total += kFileChangeSize + e.Data.size();
    }
    if (total > kMaxPayload) {
        throw EBuildError("The changes do not fit in one update file (2 GiB unpacked at most).");
    }
    std::vector<std::uint8_t> out(total);
    std::uint8_t* p = out.data();
    for (const TPayloadEntry& e : entries) {
        e.Change.ToBytes(p);
        p += kFileChangeSize;
        // memcpy needs a valid pointer even for zero bytes, and an empty vector's data() may be
        // null, so empty data is skipped.
        if (!e.Data.empty()) {
            std::memcpy(p, e.Data.data(), e.Data.size());
            p += e.Data.size();
        }
    }
    return out;
}

std::vector<std::uint8_t> MakeUpdateFile(const TUpdateFileOptions& options, TByteSpan payload) {
    // The ID label is copied as raw bytes without encoding, so it must already be exactly
    // kIdLabelSize bytes long.
    if (options.IdLabel.size() != kIdLabelSize) {
        throw EBuildError("The ID label \"" + options.IdLabel + "\" is not " +
                          std::to_string(kIdLabelSize) + " bytes long.");
    }
    if (payload.size() > kMaxPayload) {
        throw EBuildError("The changes do not fit in one update file (2 GiB unpacked at most).");
    }
    TUpdateFileHeader header;
    std::memcpy(header.IdLabel, options.IdLabel.data(), kIdLabelSize);
    SetShortString(header.OldVersion, kVersionLabelSize,
                   EncodeText(options.OldVersion, kMaxLabel, "The old version label"));
    SetShortString(header.NewVersion, kVersionLabelSize,
                   EncodeText(options.NewVersion, kMaxLabel, "The new version label"));
    header.AllOrNothing = options.AllOrNothing;

    // Starts with kHeaderSize zero bytes as room for the header, which is written last because its
    // PayloadCrc covers bytes that exist only once the size and packed stream are appended.
    std::vector<std::uint8_t> file(kHeaderSize);
    AppendLe32(file, static_cast<std::uint32_t>(payload.size()));
    const std::vector<std::uint8_t> packed = Lh5Encode(payload);
    file.insert(file.end(), packed.begin(), packed.end());
    // The CRC runs from kPayloadOffset to the end of the file, after the packed stream is in
    // place.
    header.PayloadCrc = CalcCrc32(file.data() + kPayloadOffset, file.size() - kPayloadOffset);
    header.ToBytes(file.data());
    return file;
}

// Any failure to create or write the file comes from TFileStream; nothing here catches it.
void SaveFile(const std::string& path, TByteSpan bytes) {
    std::unique_ptr<TFileStream> stream = TFileStream::Create(path);
    stream->Write(bytes.data(), bytes.size());
    stream->Flush();
}

}  // namespace upd
