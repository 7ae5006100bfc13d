#include "builder/lh5_match_finder.h"

#include <algorithm>

#include "builder/lh5_block_writer.h"

namespace upd {
namespace {

constexpr unsigned kHashBits = 15;

}  // namespace

Lh5MatchFinder::Lh5MatchFinder(std::span<const std::uint8_t> data, unsigned maxChain)
    : data_(data),
      maxChain_(maxChain),
      head_(std::size_t{1} << kHashBits, -1),
      prev_(kLh5WindowSize, -1) {}

std::uint32_t Lh5MatchFinder::Hash(std::size_t pos) const {
    const std::uint32_t v = static_cast<std::uint32_t>(data_[pos]) |
                            static_cast<std::uint32_t>(data_[pos + 1]) << 8 |
                            static_cast<std::uint32_t>(data_[pos + 2]) << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
}

Lh5Match Lh5MatchFinder::Find(std::size_t pos) const {
    Lh5Match best;
    if (data_.size() - pos < kLh5MinMatch) {
        return best;
    }
    const std::size_t maxLen = std::min<std::size_t>(kLh5MaxMatch, data_.size() - pos);
    const std::uint8_t* cur = data_.data() + pos;
    unsigned bestLen = kLh5MinMatch - 1;
    std::int64_t cand = head_[Hash(pos)];
    for (unsigned chain = maxChain_; chain > 0 && cand >= 0; --chain) {
        const std::size_t distance = pos - static_cast<std::size_t>(cand);
        if (distance > kLh5WindowSize) {
            break;
        }
        const std::uint8_t* old = data_.data() + cand;
        if (old[bestLen] == cur[bestLen] && old[0] == cur[0] && old[1] == cur[1]) {
            std::size_t len = 2;
            while (len < maxLen && old[len] == cur[len]) {
                ++len;
            }
            if (len > bestLen) {
                bestLen = static_cast<unsigned>(len);
                best.Length = bestLen;
                best.Distance = static_cast<unsigned>(distance);
                if (len == maxLen) {
                    break;
                }
            }
        }
        const std::int64_t next = prev_[static_cast<std::size_t>(cand) % kLh5WindowSize];
        if (next >= cand) {
            break;
        }
        cand = next;
    }
    return best;
}

void Lh5MatchFinder::Insert(std::size_t pos) {
    if (data_.size() - pos < kLh5MinMatch) {
        return;
    }
    std::int64_t& h = head_[Hash(pos)];
    prev_[pos % kLh5WindowSize] = h;
    h = static_cast<std::int64_t>(pos);
}

}  // namespace upd
