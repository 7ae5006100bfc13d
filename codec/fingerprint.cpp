/*
 * Builds a file's fingerprint from its size, split into two 32-bit halves, and the CRC-32 of all
 * its bytes.
 */
#include "codec/aCRC32.h"
#include "platform/file_stream.h"
#include "platform/files.h"

namespace upd {

void GetFileFingerprint(const std::string& fileName, TFileFingerprint& fingerprint,
                        std::int32_t* date) {
    const auto file = TFileStream::OpenRead(fileName);
    const TSizeHalves size = SplitSize(static_cast<std::uint64_t>(file->Size()));
    TFileFingerprint result;
    result.SizeHigh = size.High;
    result.SizeLow = size.Low;
    if (date != nullptr) {
        *date = file->DosDate();
    }
    // Rewound because CrcOfStreamRest starts at the current position.
    file->SetPosition(0);
    result.Crc = CrcOfStreamRest(*file);
    // Assigned only after every step succeeded, so a throw leaves the caller's fingerprint
    // unchanged.
    fingerprint = result;
}

}  // namespace upd
