// Hash-chain match finder over the -lh5- window: for each position, the longest earlier match
// of 3 to 256 bytes that starts at most 8192 bytes back.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace upd {

struct Lh5Match {
    unsigned Length = 0;    // 0 when there is no match of at least 3 bytes
    unsigned Distance = 0;  // 1 to 8192
};

class Lh5MatchFinder {
  public:
    // maxChain bounds how many earlier positions one search visits; a search ends early at a
    // match of niceLen bytes or more.
    Lh5MatchFinder(std::span<const std::uint8_t> data, unsigned maxChain, unsigned niceLen);

    // Positions must be searched and inserted in increasing order, each searched (if at all)
    // before it is inserted.
    // Appends to out every match at pos that is longer than all nearer ones (so lengths and
    // distances both increase), none longer than maxLen. Gives the longest length found.
    unsigned FindAll(std::size_t pos, std::size_t maxLen, std::vector<Lh5Match>& out) const;
    void Insert(std::size_t pos);

  private:
    std::uint32_t Hash(std::size_t pos) const;
    template <class OnLonger>
    unsigned Walk(std::size_t pos, std::size_t limit, OnLonger onLonger) const;

    std::span<const std::uint8_t> data_;
    unsigned maxChain_;
    unsigned niceLen_;
    std::vector<std::int64_t> head_;
    std::vector<std::int64_t> prev_;
};

}  // namespace upd
