// Test helpers for the -lh5- decoder: a writer of hand-made streams, the raw streams inside
// .lzh archives, and the liblhasa decoder as an independent oracle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace upd::test {

// Bits, most significant first.
class TBitWriter {
  public:
    void Put(std::uint32_t value, unsigned bits);
    Bytes Finish() const;  // pads the last byte with 0 bits

  private:
    Bytes bytes_;
    unsigned used_ = 0;  // bits used in the last byte (0 to 7)
};

// A canonical code made from its lengths (as the format hands codes out).
struct TCanonicalCode {
    std::vector<std::uint8_t> Len;
    std::vector<std::uint16_t> Code;  // right-aligned, Len bits
    explicit TCanonicalCode(std::vector<std::uint8_t> lengths);
    void Put(TBitWriter& out, unsigned symbol) const;
};

// Lengths for n symbols that fill the code space exactly: the given ones stay, every other
// symbol gets the shortest length that still fits, in symbol order.
std::vector<std::uint8_t> CompleteLengths(unsigned n, const std::vector<std::uint8_t>& fixed);

// Writes one block: its head (with the lengths as given) and then symbols through Literal
// and Match. The code-length code is a fixed complete code of 19 symbols.
class TBlockWriter {
  public:
    TBlockWriter(TBitWriter& out, std::uint16_t codeCount, std::vector<std::uint8_t> charLen,
                 std::vector<std::uint8_t> posLen);
    void Literal(std::uint8_t byte);
    // length 3 to 256, position value 0 to 8191 (the match copies from position + 1 back).
    void Match(unsigned length, unsigned position);

  private:
    TBitWriter& out_;
    TCanonicalCode char_;
    TCanonicalCode pos_;
};
// Writes small-code lengths the way the format sends them (count first).
void PutSmallLengths(TBitWriter& out, const std::vector<std::uint8_t>& len, unsigned countBits,
                     int special);
// The char and position lengths used by default: every symbol present.
std::vector<std::uint8_t> FlatCharLengths();
std::vector<std::uint8_t> FlatPosLengths();

// A payload: the 4-byte unpacked size, then the stream.
Bytes Payload(std::int32_t unpackedSize, const Bytes& stream);
// Lh5Decode over a memory stream; stream errors and ELh5Error pass through.
Bytes DecodeOurs(const Bytes& payload);
// The liblhasa decoder on a raw stream.
Bytes DecodeLhasa(const Bytes& stream, std::size_t unpackedSize);

struct TLzhEntry {
    std::string Method;  // "-lh5-"
    int Level = 0;
    std::uint32_t OriginalSize = 0;
    Bytes Data;  // the raw compressed data
};
// The entries of an .lzh archive of header level 0, 1 or 2.
std::vector<TLzhEntry> ReadLzhArchive(const Bytes& archive);

}  // namespace upd::test
