// Choosing literals and matches for one stretch of input by cost: a shortest-path search over
// the positions, where each step costs the bits its code takes under Huffman codes estimated
// from the previous round's choice. Run a few rounds; the cheapest block is kept.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "builder/lh5_block_writer.h"
#include "builder/lh5_match_finder.h"

namespace upd {

// A match at least this long is taken as it stands: the positions it covers are not searched.
// Long matches are rarely improved on, and repetitive data would otherwise cost a full search
// at every byte. The match finder should stop its search at this length too.
inline constexpr unsigned kLh5NiceLength = 128;

// Parses data[start, end) (end - start at most kLh5MaxBlockCodes) into tokens. Every position
// of the stretch is inserted into the finder, in order; matches never reach past end.
std::vector<Lh5Token> ParseOptimal(Lh5MatchFinder& finder, std::span<const std::uint8_t> data,
                                   std::size_t start, std::size_t end);

}  // namespace upd
