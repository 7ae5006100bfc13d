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

// The matches of one stretch of input, found once and parsed as a whole or in parts.
class Lh5Parser {
  public:
    // Finds the matches of data[start, end) (end - start at most kLh5MaxBlockCodes). Every
    // position of the stretch is inserted into the finder, in order.
    Lh5Parser(Lh5MatchFinder& finder, std::span<const std::uint8_t> data, std::size_t start,
              std::size_t end);

    // The cheapest tokens found for the stretch's bytes [from, to); no match reaches past to.
    std::vector<Lh5Token> Parse(std::size_t from, std::size_t to) const;

  private:
    std::span<const std::uint8_t> stretch_;
    // The matches at stretch offset i are matches_[first_[i]] to matches_[first_[i + 1] - 1].
    std::vector<Lh5Match> matches_;
    std::vector<std::uint32_t> first_;
};

}  // namespace upd
