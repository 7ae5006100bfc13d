// Huffman code building for the encoder: code lengths limited to a maximum and the canonical
// codes that go with them (shorter codes first, equal lengths in symbol order), as the
// decoder's table builder assigns them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace upd {

// Code lengths for the given symbol frequencies, none longer than maxBits. Symbols with
// frequency 0 get length 0. When fewer than two symbols occur every length is 0: such a code
// is sent as a one-symbol code that takes no bits.
std::vector<std::uint8_t> BuildCodeLengths(std::span<const std::uint32_t> freq, unsigned maxBits);

// The canonical codes of a complete set of lengths (each at most 16).
std::vector<std::uint16_t> BuildCanonicalCodes(std::span<const std::uint8_t> lengths);

}  // namespace upd
