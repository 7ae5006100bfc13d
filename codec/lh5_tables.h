// Decoding tables of the -lh5- codes. A code's table is indexed by the next T bits of the
// stream (T is 12 for the character/length code, 8 for the others). An entry is either a
// symbol with its code length (a code of T bits or fewer, or a one-symbol code of length 0),
// or, with kLh5NodeFlag, the root of a small tree in LeftNode/RightNode that the bits behind
// the first T resolve, one bit per step, to a symbol entry.
#pragma once

#include <cstdint>

#include "codec/lh5_bit_reader.h"

namespace upd {

inline constexpr unsigned kLh5CharCodes = 510;   // 256 literals, 254 match lengths
inline constexpr unsigned kLh5LengthCodes = 19;  // the code that sends the character lengths
inline constexpr unsigned kLh5PosCodes = 14;
inline constexpr unsigned kLh5NodeCount = 2 * kLh5CharCodes - 1;

inline constexpr std::uint16_t kLh5NodeFlag = 0x8000;

inline std::uint16_t Lh5SymbolEntry(unsigned symbol, unsigned length) {
    return static_cast<std::uint16_t>(symbol | (length << 9));
}

struct TLh5Nodes {
    std::uint16_t LeftNode[kLh5NodeCount];
    std::uint16_t RightNode[kLh5NodeCount];
};

// Builds the 2^tableBits entries of table and the trees for the lengths len[0 to n-1] of a
// canonical code. Raises ELh5Error unless the lengths fill the code space exactly.
void BuildDecodeTable(unsigned n, const std::uint8_t* len, unsigned tableBits, std::uint16_t* table,
                      TLh5Nodes& nodes);

// Finds the next symbol and takes its code; at least 16 bits must be ready in bits.
template <unsigned TableBits>
inline unsigned DecodeSymbol(TLh5BitReader& bits, const std::uint16_t* table,
                             const TLh5Nodes& nodes) {
    std::uint16_t entry = table[bits.Peek(TableBits)];
    if (entry & kLh5NodeFlag) [[unlikely]] {
        unsigned depth = TableBits;
        do {
            const unsigned node = entry & ~kLh5NodeFlag;
            entry = bits.BitAfter(depth++) ? nodes.RightNode[node] : nodes.LeftNode[node];
        } while (entry & kLh5NodeFlag);
    }
    bits.Skip(entry >> 9);
    return entry & 0x1FF;
}

}  // namespace upd
