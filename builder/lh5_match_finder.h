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
    // maxChain bounds how many earlier positions one search visits.
    Lh5MatchFinder(std::span<const std::uint8_t> data, unsigned maxChain);

    // Positions must be searched and inserted in increasing order, each searched (if at all)
    // before it is inserted.
    Lh5Match Find(std::size_t pos) const;
    void Insert(std::size_t pos);

  private:
    std::uint32_t Hash(std::size_t pos) const;

    std::span<const std::uint8_t> data_;
    unsigned maxChain_;
    std::vector<std::int64_t> head_;
    std::vector<std::int64_t> prev_;
};

}  // namespace upd
