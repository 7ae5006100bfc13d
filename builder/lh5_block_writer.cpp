#include "builder/lh5_block_writer.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <vector>

#include "builder/lh5_huffman.h"

namespace upd {
namespace {

constexpr unsigned kMaxCodeBits = 16;

int SoleSymbol(std::span<const std::uint32_t> freq) {
    int sole = -1;
    for (std::size_t s = 0; s < freq.size(); ++s) {
        if (freq[s] != 0) {
            if (sole >= 0) {
                return -1;
            }
            sole = static_cast<int>(s);
        }
    }
    return sole;
}

// Lengths of a small code (code-length code or position code): 3 bits up to 6, longer ones
// as 111, then length - 7 one-bits and a zero-bit. The code-length code carries a 2-bit run
// of zeros right after its third length.
template <class Out>
void WriteSmallLengths(Out& out, std::span<const std::uint8_t> lengths, unsigned countBits,
                       bool zeroRunAfterThird) {
    std::size_t n = lengths.size();
    while (n > 0 && lengths[n - 1] == 0) {
        --n;
    }
    out.Put(countBits, static_cast<std::uint32_t>(n));
    std::size_t i = 0;
    while (i < n) {
        const unsigned l = lengths[i++];
        if (l <= 6) {
            out.Put(3, l);
        } else {
            out.Put(l - 3, (1u << (l - 3)) - 2);
        }
        if (zeroRunAfterThird && i == 3) {
            // Never run past the count: decoders need not accept that.
            while (i < std::min<std::size_t>(6, n) && lengths[i] == 0) {
                ++i;
            }
            out.Put(2, static_cast<std::uint32_t>(i - 3));
        }
    }
}

// The character/length lengths are sent as symbols of the code-length code: 0 is one zero,
// 1 plus 4 bits a run of 3 to 18 zeros, 2 plus 9 bits a run of 20 to 531 zeros, and k + 2 a
// length k. Calls emit(symbol, extraBits, extraValue) for each.
template <class Emit>
void ForEachCharLengthSymbol(std::span<const std::uint8_t> lengths, Emit emit) {
    std::size_t n = lengths.size();
    while (n > 0 && lengths[n - 1] == 0) {
        --n;
    }
    std::size_t i = 0;
    while (i < n) {
        const unsigned l = lengths[i++];
        if (l != 0) {
            emit(l + 2, 0, 0);
            continue;
        }
        unsigned run = 1;
        while (i < n && lengths[i] == 0) {
            ++i;
            ++run;
        }
        if (run <= 2) {
            for (unsigned k = 0; k < run; ++k) {
                emit(0, 0, 0);
            }
        } else if (run <= 18) {
            emit(1, 4, run - 3);
        } else if (run == 19) {
            emit(0, 0, 0);
            emit(1, 4, 15);
        } else {
            emit(2, 9, run - 20);
        }
    }
}

std::size_t UsedCount(std::span<const std::uint8_t> lengths) {
    std::size_t n = lengths.size();
    while (n > 0 && lengths[n - 1] == 0) {
        --n;
    }
    return n;
}

// Counts bits instead of writing them.
struct BitCounter {
    std::uint64_t bits = 0;
    void Put(unsigned count, std::uint32_t) { bits += count; }
};

template <class Out>
void EmitBlock(Out& out, std::span<const Lh5Token> tokens) {
    std::array<std::uint32_t, kLh5CharSymbols> charFreq{};
    std::array<std::uint32_t, kLh5PositionSymbols> posFreq{};
    for (const Lh5Token& t : tokens) {
        ++charFreq[t.Symbol];
        if (t.Symbol >= 256) {
            ++posFreq[Lh5PositionSymbol(t.Position)];
        }
    }
    const std::vector<std::uint8_t> charLen = BuildCodeLengths(charFreq, kMaxCodeBits);
    const std::vector<std::uint16_t> charCode = BuildCanonicalCodes(charLen);
    const std::vector<std::uint8_t> posLen = BuildCodeLengths(posFreq, kMaxCodeBits);
    const std::vector<std::uint16_t> posCode = BuildCanonicalCodes(posLen);

    out.Put(16, static_cast<std::uint32_t>(tokens.size()));

    const int soleChar = SoleSymbol(charFreq);
    if (soleChar >= 0) {
        // One symbol only: an empty code-length code and a one-symbol character code.
        out.Put(5, 0);
        out.Put(5, 0);
        out.Put(9, 0);
        out.Put(9, static_cast<std::uint32_t>(soleChar));
    } else {
        std::array<std::uint32_t, kLh5LengthSymbols> lenFreq{};
        ForEachCharLengthSymbol(charLen, [&](unsigned s, unsigned, unsigned) { ++lenFreq[s]; });
        const std::vector<std::uint8_t> lenLen = BuildCodeLengths(lenFreq, kMaxCodeBits);
        const std::vector<std::uint16_t> lenCode = BuildCanonicalCodes(lenLen);
        const int soleLen = SoleSymbol(lenFreq);
        if (soleLen >= 0) {
            out.Put(5, 0);
            out.Put(5, static_cast<std::uint32_t>(soleLen));
        } else {
            WriteSmallLengths(out, lenLen, 5, true);
        }
        out.Put(9, static_cast<std::uint32_t>(UsedCount(charLen)));
        ForEachCharLengthSymbol(charLen, [&](unsigned s, unsigned extraBits, unsigned extra) {
            out.Put(lenLen[s], lenCode[s]);
            out.Put(extraBits, extra);
        });
    }

    const int solePos = SoleSymbol(posFreq);
    if (solePos >= 0 || posFreq == std::array<std::uint32_t, kLh5PositionSymbols>{}) {
        out.Put(4, 0);
        out.Put(4, static_cast<std::uint32_t>(std::max(solePos, 0)));
    } else {
        WriteSmallLengths(out, posLen, 4, false);
    }

    if constexpr (std::is_same_v<Out, BitCounter>) {
        // The codes themselves need only be counted.
        for (std::size_t s = 0; s < kLh5CharSymbols; ++s) {
            out.bits += std::uint64_t{charFreq[s]} * charLen[s];
        }
        for (unsigned p = 0; p < kLh5PositionSymbols; ++p) {
            out.bits += std::uint64_t{posFreq[p]} * (posLen[p] + (p > 1 ? p - 1 : 0));
        }
        return;
    }
    for (const Lh5Token& t : tokens) {
        out.Put(charLen[t.Symbol], charCode[t.Symbol]);
        if (t.Symbol >= 256) {
            const unsigned p = Lh5PositionSymbol(t.Position);
            out.Put(posLen[p], posCode[p]);
            if (p > 1) {
                out.Put(p - 1, t.Position);
            }
        }
    }
}

}  // namespace

void WriteLh5Block(Lh5BitWriter& out, std::span<const Lh5Token> tokens) {
    EmitBlock(out, tokens);
}

std::uint64_t Lh5BlockBits(std::span<const Lh5Token> tokens) {
    BitCounter counter;
    EmitBlock(counter, tokens);
    return counter.bits;
}

}  // namespace upd
