/*
 * Finds earlier copies of the bytes at a position by chaining together positions whose first three
 * bytes hash alike. head_ holds the newest inserted position for each hash value, and prev_, a
 * ring the size of the window indexed by position modulo the window, links each position to the
 * one inserted before it with the same hash; -1 marks an empty link. Insert puts a position at the
 * front of its chain, and FindAll walks a chain from newest to oldest, reporting each match longer
 * than every nearer one. A search sees only positions already inserted, so callers alternate
 * search and insert in position order.
 */
#include "builder/lh5_match_finder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "builder/lh5_block_writer.h"

namespace upd {
namespace {

constexpr unsigned kHashBits = 15;

// How many bytes a and b have in common at their start, up to limit; compared eight at a time.
std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t n = 0;
    while (limit - n >= 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            const std::uint64_t diff = x ^ y;
            // In little-endian order the first byte in memory is the lowest, so the trailing zero
            // bits of the xor, divided by 8, give the index of the first differing byte: a
            // difference only in byte 5 sets a bit from 40 to 47, giving 5. In big-endian order
            // the leading zero bits count the same way.
            const int bit = std::endian::native == std::endian::little ? __builtin_ctzll(diff)
                                                                       : __builtin_clzll(diff);
            return n + static_cast<std::size_t>(bit / 8);
        }
        n += 8;
    }
    // Fewer than eight bytes remain, so they are compared one at a time.
    while (n < limit && a[n] == b[n]) {
        ++n;
    }
    return n;
}

}  // namespace

Lh5MatchFinder::Lh5MatchFinder(std::span<const std::uint8_t> data, unsigned maxChain,
                               unsigned niceLen)
    : data_(data),
      maxChain_(maxChain),
      niceLen_(niceLen),
      head_(std::size_t{1} << kHashBits, -1),
      prev_(kLh5WindowSize, -1) {}

// Reads data_[pos] to data_[pos + 2], multiplies them by a fixed constant and keeps the top
// kHashBits bits of the 32-bit product as the chain index. Insert and Walk call it only when at
// least kLh5MinMatch bytes remain.
std::uint32_t Lh5MatchFinder::Hash(std::size_t pos) const {
    const std::uint32_t v = static_cast<std::uint32_t>(data_[pos]) |
                            static_cast<std::uint32_t>(data_[pos + 1]) << 8 |
                            static_cast<std::uint32_t>(data_[pos + 2]) << 16;
    return (v * 2654435761u) >> (32 - kHashBits);
}

template <class OnLonger>
unsigned Lh5MatchFinder::Walk(std::size_t pos, std::size_t limit, OnLonger onLonger) const {
    if (limit < kLh5MinMatch) {
        return 0;
    }
    const std::size_t maxLen = std::min<std::size_t>(kLh5MaxMatch, limit);
    const std::uint8_t* cur = data_.data() + pos;
    // Starting one below the minimum means only matches of at least kLh5MinMatch bytes are
    // reported, and bestLen doubles as the byte tested first in the quick filter below.
    std::size_t bestLen = kLh5MinMatch - 1;
    std::int64_t cand = head_[Hash(pos)];
    for (unsigned chain = maxChain_; chain > 0 && cand >= 0; --chain) {
        const std::size_t distance = pos - static_cast<std::size_t>(cand);
        // Chains run from newer to older positions, so once one candidate is out of the window
        // every later one is too.
        if (distance > kLh5WindowSize) {
            break;
        }
        const std::uint8_t* old = data_.data() + cand;
        // A candidate can beat bestLen only if it agrees at index bestLen; the first two bytes
        // reject most hash collisions before the full comparison.
        if (old[bestLen] == cur[bestLen] && old[0] == cur[0] && old[1] == cur[1]) {
            const std::size_t len = CommonLength(old, cur, maxLen);
            if (len > bestLen) {
                bestLen = len;
                onLonger(static_cast<unsigned>(len), static_cast<unsigned>(distance));
                if (len == maxLen || len >= niceLen_) {
                    break;
                }
            }
        }
        const std::int64_t next = prev_[static_cast<std::size_t>(cand) % kLh5WindowSize];
        // The ring slot keeps only the newest position with that residue; a link that is not older
        // than cand means the slot was reused, so the chain ends there.
        if (next >= cand) {
            break;
        }
        cand = next;
    }
    return bestLen >= kLh5MinMatch ? static_cast<unsigned>(bestLen) : 0;
}

unsigned Lh5MatchFinder::FindAll(std::size_t pos, std::size_t maxLen,
                                 std::vector<Lh5Match>& out) const {
    // The limit is clamped to the bytes left in data_, so CommonLength never reads past the end.
    return Walk(pos, std::min(maxLen, data_.size() - pos), [&](unsigned len, unsigned distance) {
        out.push_back({len, distance});
    });
}

void Lh5MatchFinder::Insert(std::size_t pos) {
    // A position with fewer than kLh5MinMatch bytes left cannot start a match, and hashing it
    // would read past the end.
    if (data_.size() - pos < kLh5MinMatch) {
        return;
    }
    std::int64_t& h = head_[Hash(pos)];
    prev_[pos % kLh5WindowSize] = h;
    h = static_cast<std::int64_t>(pos);
}

}  // namespace upd
