// One block of the -lh5- stream: the block head (code count, code-length code,
// character/length code, position code) and the codes of its tokens.
#pragma once

#include <cstdint>
#include <span>

#include "builder/lh5_bit_writer.h"

namespace upd {

// The alphabets of the -lh5- stream.
inline constexpr unsigned kLh5CharSymbols = 510;      // 256 bytes, then match lengths 3..256
inline constexpr unsigned kLh5PositionSymbols = 14;   // bit length of the position value
inline constexpr unsigned kLh5LengthSymbols = 19;     // the code-length code
inline constexpr unsigned kLh5MaxBlockCodes = 65535;  // the 16-bit count of a block head
inline constexpr unsigned kLh5MinMatch = 3;
inline constexpr unsigned kLh5MaxMatch = 256;
inline constexpr unsigned kLh5WindowSize = 8192;

// A literal byte (Symbol < 256) or a match (Symbol = 253 + length, Position = distance - 1).
struct Lh5Token {
    std::uint16_t Symbol;
    std::uint16_t Position;
};

// The position symbol of a position value: its bit length.
inline unsigned Lh5PositionSymbol(unsigned position) {
    return position == 0 ? 0 : 32 - static_cast<unsigned>(__builtin_clz(position));
}

// Writes one block of 1 to kLh5MaxBlockCodes tokens.
void WriteLh5Block(Lh5BitWriter& out, std::span<const Lh5Token> tokens);

// The number of bits WriteLh5Block would write for these tokens.
std::uint64_t Lh5BlockBits(std::span<const Lh5Token> tokens);

}  // namespace upd
