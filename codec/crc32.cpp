/*
 * Computes CRC-32 with a portable slicing-by-8 loop over tables built at compile time, or with the
 * folding path when the CPU supports it. The choice is made once at static initialization, and
 * ContinueCrc32 always calls it. Callers pass the running register and apply start value and final
 * inversion themselves, as CrcOfStreamRest does over a stream read in chunks.
 */
#include <array>
#include <cstring>
#include <memory>

#include "codec/aCRC32.h"
#include "codec/crc32_fold.h"

namespace upd {
namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// Slicing-by-8 tables: Slices[0] is the byte-wise table, Slices[k][b] the register change of
// byte b followed by k zero bytes.
using SliceTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr SliceTables MakeSlices() {
    SliceTables t{};
    for (std::uint32_t b = 0; b < 256; ++b) {
        std::uint32_t r = b;
        for (int bit = 0; bit < 8; ++bit) {
            // One bit step of the reflected CRC: shift right, and XOR the polynomial when the bit
            // shifted out was 1; eight steps give the byte's entry.
            r = (r & 1) ? (r >> 1) ^ kPolynomial : r >> 1;
        }
        t[0][b] = r;
    }
    for (std::size_t k = 1; k < 8; ++k) {
        for (std::uint32_t b = 0; b < 256; ++b) {
            const std::uint32_t prev = t[k - 1][b];
            // Advances an entry by one zero byte: shift out its low byte and look that up again,
            // so slice k is slice k-1 plus one more byte.
            t[k][b] = (prev >> 8) ^ t[0][prev & 0xFF];
        }
    }
    return t;
}

constexpr SliceTables kSlices = MakeSlices();

// Little-endian regardless of host order or alignment, matching the reflected register, which
// takes the first byte in its low bits.
std::uint32_t LoadLe32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

using CrcFunction = std::uint32_t (*)(const void*, std::uint32_t, std::size_t);

CrcFunction ChooseImplementation() {
    if (detail::FoldAvailable()) {
        return detail::ContinueCrc32Fold;
    }
    return ContinueCrc32Portable;
}

// Set during this file's dynamic initialization, so ContinueCrc32 must not run before that has
// happened.
const CrcFunction chosen = ChooseImplementation();

}  // namespace

const std::array<std::uint32_t, 256> Crc32Table = kSlices[0];

std::uint32_t ContinueCrc32Portable(const void* buffer, std::uint32_t crc, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    while (count >= 8) {
        // The register is XORed into the first four bytes; each of the eight bytes is then looked
        // up in the slice for how many bytes follow it, byte 0 in slice 7 and byte 7 in slice 0.
        const std::uint32_t lo = LoadLe32(p) ^ crc;
        const std::uint32_t hi = LoadLe32(p + 4);
        crc = kSlices[7][lo & 0xFF] ^ kSlices[6][(lo >> 8) & 0xFF] ^ kSlices[5][(lo >> 16) & 0xFF] ^
              kSlices[4][lo >> 24] ^ kSlices[3][hi & 0xFF] ^ kSlices[2][(hi >> 8) & 0xFF] ^
              kSlices[1][(hi >> 16) & 0xFF] ^ kSlices[0][hi >> 24];
        p += 8;
        count -= 8;
    }
    while (count-- > 0) {
        crc = (crc >> 8) ^ kSlices[0][(crc ^ *p++) & 0xFF];
    }
    return crc;
}

std::uint32_t ContinueCrc32(const void* buffer, std::uint32_t crc, std::size_t count) {
    return chosen(buffer, crc, count);
}

const char* Crc32Implementation() {
    // Compares the stored pointer, so the name reports the choice made at startup.
    return chosen == ContinueCrc32Portable ? "slicing-by-8" : "carry-less multiplication fold";
}

std::uint32_t CrcOfStreamRest(TStream& stream) {
    // Fixed-size heap chunks keep memory bounded; the result does not depend on the chunk size.
    constexpr std::size_t kChunk = 65520;
    const std::int64_t start = stream.Position();
    struct RestorePosition {
        TStream& s;
        std::int64_t at;
        // The destructor restores the position on return and also when Read throws.
        ~RestorePosition() { s.SetPosition(at); }
    } restore{stream, start};
    const auto buffer = std::make_unique<std::uint8_t[]>(kChunk);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (;;) {
        const std::size_t got = stream.Read(buffer.get(), kChunk);
        // A read of 0 bytes is taken as the end of the stream.
        if (got == 0) {
            break;
        }
        crc = ContinueCrc32(buffer.get(), crc, got);
    }
    // Final inversion of the 0xFFFFFFFF start; an empty rest gives ~0xFFFFFFFF = 0.
    return ~crc;
}

}  // namespace upd
