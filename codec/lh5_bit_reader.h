// The bit reader of the -lh5- decoder: takes the compressed bytes from the source in pieces of
// 8192, most significant bit first, and feeds 0 bits once the compressed data is used up.
// The next bits wait left-aligned in a 64-bit buffer, so one refill serves a whole symbol
// (character/length code, position code and its extra bits: 44 bits at most).
#pragma once

#include <cstdint>

#include "platform/stream.h"

namespace upd {

inline constexpr unsigned kLh5InBufSize = 8192;

class TLh5BitReader {
  public:
    // inBuf holds kLh5InBufSize bytes and outlives the reader; compBytes is how many bytes of
    // the source are compressed data (none are read beyond that).
    TLh5BitReader(TStream& source, std::int64_t compBytes, std::uint8_t* inBuf);

    // Makes at least 56 bits available (all further ones read as 0 past the end).
    void Refill() {
        if (BitCount > 56) {
            return;
        }
        if (InEnd - InPos >= 8) {
            // Bits of the next byte may land below BitCount as well; the next refill ORs the
            // same bytes into the same places, so they do no harm.
            BitBuf |= LoadBigEndian64(InBuf + InPos) >> BitCount;
            const unsigned bytes = (63 - BitCount) >> 3;
            InPos += bytes;
            BitCount += bytes * 8;
        } else {
            RefillSlow();
        }
    }
    // The next n bits (0 to 32), without taking them; the caller has refilled enough.
    std::uint32_t Peek(unsigned n) const {
        return n == 0 ? 0 : static_cast<std::uint32_t>(BitBuf >> (64 - n));
    }
    // The bit that follows the next n bits (n < 64).
    unsigned BitAfter(unsigned n) const { return static_cast<unsigned>(BitBuf >> (63 - n)) & 1; }
    void Skip(unsigned n) {
        BitBuf <<= n;
        BitCount -= n;
    }
    // Takes the next n bits (0 to 32) as a number.
    std::uint32_t Take(unsigned n) {
        if (BitCount < n) {
            Refill();
        }
        const std::uint32_t value = Peek(n);
        Skip(n);
        return value;
    }

  private:
    static std::uint64_t LoadBigEndian64(const std::uint8_t* p) {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            v = (v << 8) | p[i];
        }
        return v;
    }
    void RefillSlow();
    bool FillInBuf();

    TStream& Source;
    std::int64_t CompBytesLeft;  // compressed bytes not yet read into InBuf
    std::uint8_t* InBuf;
    unsigned InPos = 0;
    unsigned InEnd = 0;
    bool Exhausted = false;
    std::uint64_t BitBuf = 0;  // the next bits, the earliest in bit 63
    unsigned BitCount = 0;     // how many bits of BitBuf are the stream's
};

}  // namespace upd
