// CRC-32 (the standard one of zip and IEEE 802.3: reflected, polynomial 0xEDB88320, start
// 0xFFFFFFFF, final inversion) and the file fingerprint that names one version of a file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/stream.h"

namespace upd {

// The byte-wise lookup table of the reflected polynomial.
extern const std::array<std::uint32_t, 256> Crc32Table;

// The running register after feeding count bytes of buffer into crc; no start value, no final
// inversion, so a checksum can be carried across several buffers.
std::uint32_t ContinueCrc32(const void* buffer, std::uint32_t crc, std::size_t count);
// The finished CRC-32 of count bytes.
inline std::uint32_t CalcCrc32(const void* buffer, std::size_t count) {
    return ~ContinueCrc32(buffer, 0xFFFFFFFFu, count);
}
// The finished CRC-32 of the bytes from the stream's position to its end. The position is
// restored afterwards, also when the stream fails.
std::uint32_t CrcOfStreamRest(TStream& stream);

// Identifies one version of a file: 12 bytes, stored little-endian with no gaps; two are equal
// only when all 12 bytes are.
struct TFileFingerprint {
    std::uint32_t Crc = 0;
    std::uint32_t SizeHigh = 0;
    std::uint32_t SizeLow = 0;

    friend bool operator==(const TFileFingerprint&, const TFileFingerprint&) = default;
    std::uint64_t Size() const { return (std::uint64_t{SizeHigh} << 32) | SizeLow; }
};
static_assert(sizeof(TFileFingerprint) == 12);

// Fills fingerprint for the named file, opened with no sharing. When date is given it also
// receives the last-write time as an MS-DOS local date-time (-1 when it cannot be read).
// Raises EFOpenError ("Cannot open file %s") and leaves fingerprint untouched when the file
// cannot be opened.
void GetFileFingerprint(const std::string& fileName, TFileFingerprint& fingerprint,
                        std::int32_t* date = nullptr);

// The implementation chosen for this CPU, for benchmarks and tests.
const char* Crc32Implementation();
// The portable slicing loop, always available; the tests compare the fast path against it.
std::uint32_t ContinueCrc32Portable(const void* buffer, std::uint32_t crc, std::size_t count);

}  // namespace upd
