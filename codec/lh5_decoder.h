// The -lh5- decoder's state and its chunk loop. The state is one block of about 30 KB taken
// from the heap for one Lh5Decode call: input buffer, window, the tables of the three codes
// and their tree nodes. The window is both the output chunk being filled and the dictionary.
#pragma once

#include <cstdint>

#include "codec/lh5_bit_reader.h"
#include "codec/lh5_tables.h"

namespace upd {

inline constexpr unsigned kLh5WindowSize = 8192;

struct TLh5DecoderState {
    std::uint8_t InBuf[kLh5InBufSize];
    std::uint8_t Window[kLh5WindowSize];
    std::uint16_t CharTable[1u << 12];
    std::uint16_t SmallTable[1u << 8];
    TLh5Nodes Nodes;
    std::uint8_t CharLen[kLh5CharCodes];
    std::uint8_t SmallLen[kLh5LengthCodes];
};

class TLh5Decoder {
  public:
    TLh5Decoder(TLh5DecoderState& state, TStream& source, std::int64_t compBytes);

    // Fills Window[0 to n-1] (n from 1 to 8192) with the next n bytes of output. Every chunk
    // but the last must hold 8192 bytes, so that the window keeps the bytes a match refers to.
    void DecodeChunk(unsigned n);

  private:
    void ReadBlockHead();
    void ReadSmallLengths(unsigned n, unsigned countBits, unsigned special);
    void ReadCharLengths();
    unsigned CopyMatch(unsigned r, unsigned n);

    TLh5DecoderState& S;
    TLh5BitReader Bits;
    std::uint32_t BlockCodesLeft = 0;  // character/length codes left in the block
    unsigned CopyFrom = 0;             // window index of the next match byte
    unsigned CopyLeft = 0;             // bytes of the current match not yet copied
    std::int64_t Produced = 0;         // output bytes of the chunks before this one
};

}  // namespace upd
