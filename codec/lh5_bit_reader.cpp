#include "codec/lh5_bit_reader.h"

#include <algorithm>

namespace upd {

TLh5BitReader::TLh5BitReader(TStream& source, std::int64_t compBytes, std::uint8_t* inBuf)
    : Source(source), CompBytesLeft(std::max<std::int64_t>(compBytes, 0)), InBuf(inBuf) {}

// Reads the next piece of compressed data; false once there is none.
bool TLh5BitReader::FillInBuf() {
    InPos = 0;
    InEnd = 0;
    const auto want = static_cast<unsigned>(std::min<std::int64_t>(CompBytesLeft, kLh5InBufSize));
    while (InEnd < want) {
        const std::size_t got = Source.Read(InBuf + InEnd, want - InEnd);
        if (got == 0) {
            // The source is shorter than its size said: what is missing reads as 0 bits.
            CompBytesLeft = 0;
            break;
        }
        InEnd += static_cast<unsigned>(got);
        CompBytesLeft -= static_cast<std::int64_t>(got);
    }
    return InEnd > 0;
}

void TLh5BitReader::RefillSlow() {
    while (BitCount <= 56) {
        if (InPos == InEnd && (Exhausted || !FillInBuf())) {
            // Every byte read has been shifted in, so the bits below BitCount are all 0: the
            // zero bits that follow the end of the data.
            Exhausted = true;
            BitCount = 64;
            return;
        }
        if (InEnd - InPos >= 8) {
            Refill();
            return;
        }
        BitBuf |= static_cast<std::uint64_t>(InBuf[InPos++]) << (56 - BitCount);
        BitCount += 8;
    }
}

}  // namespace upd
