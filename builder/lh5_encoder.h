// The -lh5- encoder: LZSS over an 8192-byte window, matches of 3 to 256 bytes, blocks with
// their own Huffman codes. Its output is a standard -lh5- bit stream.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace upd {

// The -lh5- bit stream of data (no size field, no archive header).
std::vector<std::uint8_t> Lh5Encode(std::span<const std::uint8_t> data);

}  // namespace upd
