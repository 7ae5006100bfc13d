#include "codec/lh5_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "codec/Lh5Unit.h"

namespace upd {
namespace {

[[noreturn]] void Corrupt() {
    throw ELh5Error(kLh5CorruptMessage);
}

// A code that has only one symbol: every look-up yields it and takes no bits.
void FillOneSymbol(std::uint16_t* table, unsigned size, unsigned symbol, unsigned alphabet) {
    if (symbol >= alphabet) {
        Corrupt();
    }
    std::fill(table, table + size, Lh5SymbolEntry(symbol, 0));
}

}  // namespace

TLh5Decoder::TLh5Decoder(TLh5DecoderState& state, TStream& source, std::int64_t compBytes)
    : S(state), Bits(source, compBytes, state.InBuf) {}

void TLh5Decoder::ReadBlockHead() {
    const std::uint32_t codes = Bits.Take(16);
    BlockCodesLeft = codes == 0 ? 0x10000 : codes;
    ReadSmallLengths(kLh5LengthCodes, 5, 3);
    ReadCharLengths();
    ReadSmallLengths(kLh5PosCodes, 4, 0);
}

// The lengths of the code-length code (with a 2-bit zero run after the third length) or of
// the position code. A length of 7 or more is sent as 111, then length - 7 one-bits, then 0.
void TLh5Decoder::ReadSmallLengths(unsigned n, unsigned countBits, unsigned special) {
    const unsigned count = Bits.Take(countBits);
    if (count == 0) {
        std::fill(S.SmallLen, S.SmallLen + n, std::uint8_t{0});
        FillOneSymbol(S.SmallTable, 256, Bits.Take(countBits), n);
        return;
    }
    if (count > n) {
        Corrupt();
    }
    unsigned i = 0;
    while (i < count) {
        Bits.Refill();
        unsigned len = Bits.Peek(3);
        if (len == 7) {
            const std::uint32_t next = Bits.Peek(16);
            for (std::uint32_t mask = 0x1000; mask != 0 && (next & mask); mask >>= 1) {
                ++len;
            }
            if (len > 16) {
                Corrupt();
            }
        }
        Bits.Skip(len < 7 ? 3 : len - 3);
        S.SmallLen[i++] = static_cast<std::uint8_t>(len);
        if (i == special) {
            // At most 3 zeros behind the third length: never past the 19 lengths.
            const unsigned zeros = Bits.Take(2);
            std::fill(S.SmallLen + i, S.SmallLen + i + zeros, std::uint8_t{0});
            i += zeros;
        }
    }
    std::fill(S.SmallLen + i, S.SmallLen + n, std::uint8_t{0});
    BuildDecodeTable(n, S.SmallLen, 8, S.SmallTable, S.Nodes);
}

// The 510 lengths of the character/length code, sent with the code-length code.
void TLh5Decoder::ReadCharLengths() {
    const unsigned count = Bits.Take(9);
    if (count == 0) {
        std::fill(S.CharLen, S.CharLen + kLh5CharCodes, std::uint8_t{0});
        FillOneSymbol(S.CharTable, 4096, Bits.Take(9), kLh5CharCodes);
        return;
    }
    if (count > kLh5CharCodes) {
        Corrupt();
    }
    unsigned i = 0;
    while (i < count) {
        Bits.Refill();
        const unsigned c = DecodeSymbol<8>(Bits, S.SmallTable, S.Nodes);
        if (c >= 3) {
            S.CharLen[i++] = static_cast<std::uint8_t>(c - 2);
            continue;
        }
        const unsigned zeros = c == 0 ? 1 : c == 1 ? Bits.Take(4) + 3 : Bits.Take(9) + 20;
        if (zeros > kLh5CharCodes - i) {
            Corrupt();
        }
        std::fill(S.CharLen + i, S.CharLen + i + zeros, std::uint8_t{0});
        i += zeros;
    }
    std::fill(S.CharLen + i, S.CharLen + kLh5CharCodes, std::uint8_t{0});
    BuildDecodeTable(kLh5CharCodes, S.CharLen, 12, S.CharTable, S.Nodes);
}

// Copies the pending match into the window from index r on, stopping at n; gives the new r.
unsigned TLh5Decoder::CopyMatch(unsigned r, unsigned n) {
    std::uint8_t* const w = S.Window;
    while (CopyLeft > 0 && r < n) {
        // A run that wraps neither the source nor the destination.
        const unsigned run = std::min({CopyLeft, n - r, kLh5WindowSize - CopyFrom});
        if (CopyFrom >= r) {
            // The source lies ahead of the destination (or is the very slot being written,
            // 8192 bytes back): each byte is read before it is overwritten.
            std::memmove(w + r, w + CopyFrom, run);
        } else {
            // The source lies behind: when it is closer than the run, the bytes just written
            // repeat. Copy in pieces that never overlap, each twice as far back as the last.
            const unsigned distance = r - CopyFrom;
            unsigned done = 0;
            while (done < run) {
                const unsigned piece = std::min(run - done, distance + done);
                std::memcpy(w + r + done, w + CopyFrom, piece);
                done += piece;
            }
        }
        r += run;
        CopyLeft -= run;
        CopyFrom = (CopyFrom + run) & (kLh5WindowSize - 1);
    }
    return r;
}

void TLh5Decoder::DecodeChunk(unsigned n) {
    unsigned r = CopyMatch(0, n);
    std::uint8_t* const w = S.Window;
    while (r < n) {
        if (BlockCodesLeft == 0) {
            ReadBlockHead();
        }
        --BlockCodesLeft;
        Bits.Refill();
        const unsigned c = DecodeSymbol<12>(Bits, S.CharTable, S.Nodes);
        if (c < 256) {
            w[r++] = static_cast<std::uint8_t>(c);
            continue;
        }
        const unsigned p = DecodeSymbol<8>(Bits, S.SmallTable, S.Nodes);
        const unsigned distance = p == 0 ? 0 : (1u << (p - 1)) + Bits.Take(p - 1);
        if (distance >= Produced + r) {
            Corrupt();  // the match would reach before the first byte of output
        }
        CopyLeft = c - 253;
        CopyFrom = (r - distance - 1) & (kLh5WindowSize - 1);
        r = CopyMatch(r, n);
    }
    Produced += n;
}

}  // namespace upd

namespace upd {

void Lh5Decode(TStream& Source, TStream& Dest) {
    // The 4 bytes of the size field are not compressed data. A source that cannot supply them
    // unpacks to nothing.
    const std::int64_t compBytes = Source.Size() - Source.Position() - 4;
    std::uint8_t sizeField[4] = {};
    std::size_t got = 0;
    while (got < sizeof sizeField) {
        const std::size_t n = Source.Read(sizeField + got, sizeof sizeField - got);
        if (n == 0) {
            return;
        }
        got += n;
    }
    std::int32_t unpackedSize = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(sizeField[0]) | static_cast<std::uint32_t>(sizeField[1]) << 8 |
        static_cast<std::uint32_t>(sizeField[2]) << 16 |
        static_cast<std::uint32_t>(sizeField[3]) << 24);
    if (unpackedSize <= 0) {
        return;
    }

    auto state = std::make_unique<TLh5DecoderState>();
    TLh5Decoder decoder(*state, Source, compBytes);
    while (unpackedSize > 0) {
        const auto n = static_cast<unsigned>(std::min<std::int32_t>(unpackedSize, kLh5WindowSize));
        decoder.DecodeChunk(n);
        Dest.Write(state->Window, n);
        unpackedSize -= static_cast<std::int32_t>(n);
    }
}

}  // namespace upd
