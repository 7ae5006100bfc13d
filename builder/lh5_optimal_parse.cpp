/*
 * Chooses the tokens for one stretch of input that the block writer codes in the fewest bits. The
 * constructor runs the match finder once over every position and stores each position's matches,
 * in increasing length, in matches_, with first_ marking where each position's matches begin.
 * Parse can then be called for any sub-range without searching again. It starts from a greedy
 * longest-match parse, then for kRounds rounds prices symbols from the previous round's token
 * counts, finds the cheapest path through the positions, and keeps whichever token list
 * Lh5BlockBits rates lowest.
 */
#include "builder/lh5_optimal_parse.h"

#include <algorithm>
#include <array>
#include <limits>

#include "builder/lh5_huffman.h"

namespace upd {
namespace {

// Each round prices symbols from the tokens the round before chose, so later rounds can settle on
// codes that fit their own choices.
constexpr int kRounds = 3;

struct Prices {
    std::array<std::uint32_t, kLh5CharSymbols> symbol;
    std::array<std::uint32_t, kLh5PositionSymbols> position;

    // The price of a distance is the code length of its position symbol plus its extra bits: a
    // symbol p above 1 carries p - 1 extra bits, so symbol 5 costs its code length plus 4.
    std::uint32_t Distance(unsigned distance) const {
        const unsigned p = Lh5PositionSymbol(distance - 1);
        return position[p] + (p > 1 ? p - 1 : 0);
    }
};

// Prices in bits from symbol counts. Every symbol is counted once more than it occurs, so an
// unused one gets a long code rather than none, and can still be chosen.
Prices PricesFrom(const std::array<std::uint32_t, kLh5CharSymbols>& charFreq,
                  const std::array<std::uint32_t, kLh5PositionSymbols>& posFreq) {
    std::array<std::uint32_t, kLh5CharSymbols> c;
    std::array<std::uint32_t, kLh5PositionSymbols> p;
    for (std::size_t i = 0; i < c.size(); ++i) {
        c[i] = charFreq[i] + 1;
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
        p[i] = posFreq[i] + 1;
    }
    // With lengths limited to 16, a code length is the price of the symbol in bits.
    const std::vector<std::uint8_t> cl = BuildCodeLengths(c, 16);
    const std::vector<std::uint8_t> pl = BuildCodeLengths(p, 16);
    Prices prices;
    std::copy(cl.begin(), cl.end(), prices.symbol.begin());
    std::copy(pl.begin(), pl.end(), prices.position.begin());
    return prices;
}

void Count(std::span<const Lh5Token> tokens, std::array<std::uint32_t, kLh5CharSymbols>& charFreq,
           std::array<std::uint32_t, kLh5PositionSymbols>& posFreq) {
    // Tokens with a symbol of 256 or more are matches; their Position is the distance minus one,
    // as MatchToken stores it.
    charFreq.fill(0);
    posFreq.fill(0);
    for (const Lh5Token& t : tokens) {
        ++charFreq[t.Symbol];
        if (t.Symbol >= 256) {
            ++posFreq[Lh5PositionSymbol(t.Position)];
        }
    }
}

Lh5Token MatchToken(unsigned length, unsigned distance) {
    // The length symbols follow the 256 literal symbols: a 3-byte match becomes symbol 256 and a
    // 256-byte match symbol 509.
    return {static_cast<std::uint16_t>(length + 253), static_cast<std::uint16_t>(distance - 1)};
}

}  // namespace

Lh5Parser::Lh5Parser(Lh5MatchFinder& finder, std::span<const std::uint8_t> data, std::size_t start,
                     std::size_t end)
    : stretch_(data.subspan(start, end - start)), first_(end - start + 1) {
    const std::size_t n = end - start;
    matches_.reserve(n * 2);
    // Positions covered by a long match are not searched, but they are still inserted below so
    // that later searches can find them; their first_ entries mark empty match ranges.
    std::size_t skipUntil = start;
    for (std::size_t pos = start; pos < end; ++pos) {
        first_[pos - start] = static_cast<std::uint32_t>(matches_.size());
        if (pos >= skipUntil) {
            // end - pos keeps every match inside the stretch.
            const unsigned longest = finder.FindAll(pos, end - pos, matches_);
            // The matches were appended in increasing length, so the last one, kept by the erase,
            // is the longest.
            if (longest >= kLh5NiceLength) {
                skipUntil = pos + longest;
                // Only the longest is worth keeping.
                matches_.erase(matches_.begin() + first_[pos - start], matches_.end() - 1);
            }
        }
        finder.Insert(pos);
    }
    // The extra entry closes the last position's range, so first_[i + 1] can be read for every
    // position.
    first_[n] = static_cast<std::uint32_t>(matches_.size());
}

std::vector<Lh5Token> Lh5Parser::Parse(std::size_t from, std::size_t to) const {
    // from and to are stretch offsets, and first is shifted so that first[i] belongs to position
    // from + i. Stored matches may reach past to, which is why both passes below clamp the length.
    const std::size_t n = to - from;
    const std::uint8_t* data = stretch_.data() + from;
    const std::uint32_t* first = first_.data() + from;

    // The first prices come from taking the longest match everywhere.
    std::vector<Lh5Token> tokens;
    tokens.reserve(n);
    for (std::size_t i = 0; i < n;) {
        // The last match stored at a position is its longest.
        const unsigned longest = first[i] != first[i + 1] ? matches_[first[i + 1] - 1].Length : 0;
        // A match that would run past the end of [from, to) is replaced by a literal.
        if (longest >= kLh5MinMatch && longest <= n - i) {
            tokens.push_back(MatchToken(longest, matches_[first[i + 1] - 1].Distance));
            i += longest;
        } else {
            tokens.push_back({data[i], 0});
            ++i;
        }
    }
    std::vector<Lh5Token> best = tokens;
    std::uint64_t bestBits = Lh5BlockBits(best);

    std::array<std::uint32_t, kLh5CharSymbols> charFreq;
    std::array<std::uint32_t, kLh5PositionSymbols> posFreq;
    std::vector<std::uint32_t> cost(n + 1);
    // How each position is best reached: the length of the step (1 for a literal) and the
    // distance of its match.
    std::vector<std::uint16_t> stepLength(n + 1);
    std::vector<std::uint16_t> stepDistance(n + 1);
    for (int round = 0; round < kRounds; ++round) {
        Count(tokens, charFreq, posFreq);
        const Prices prices = PricesFrom(charFreq, posFreq);

        // The maximum marks a position not yet reached. A literal step always exists, so cost[i]
        // is set before position i is expanded.
        std::fill(cost.begin(), cost.end(), std::numeric_limits<std::uint32_t>::max());
        cost[0] = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t here = cost[i];
            const std::uint32_t lit = here + prices.symbol[data[i]];
            if (lit < cost[i + 1]) {
                cost[i + 1] = lit;
                stepLength[i + 1] = 1;
            }
            const unsigned room = static_cast<unsigned>(std::min<std::size_t>(n - i, kLh5MaxMatch));
            // length carries over from one match to the next, so each length is priced only with
            // the nearest match that reaches it. For matches (4, distance 10) and (9, distance
            // 500), lengths 3 to 4 use distance 10 and lengths 5 to 9 use distance 500.
            unsigned length = kLh5MinMatch;
            for (std::uint32_t k = first[i]; k < first[i + 1] && length <= room; ++k) {
                const Lh5Match& m = matches_[k];
                const std::uint32_t distCost = here + prices.Distance(m.Distance);
                const unsigned last = std::min(m.Length, room);
                for (; length <= last; ++length) {
                    const std::uint32_t c = distCost + prices.symbol[length + 253];
                    if (c < cost[i + length]) {
                        cost[i + length] = c;
                        stepLength[i + length] = static_cast<std::uint16_t>(length);
                        stepDistance[i + length] = static_cast<std::uint16_t>(m.Distance);
                    }
                }
            }
        }

        tokens.clear();
        // Walks back from the end along the recorded steps, which yields the tokens last to first;
        // the reverse below restores their order.
        for (std::size_t i = n; i > 0;) {
            const unsigned len = stepLength[i];
            if (len == 1) {
                tokens.push_back({data[i - 1], 0});
            } else {
                tokens.push_back(MatchToken(len, stepDistance[i]));
            }
            i -= len;
        }
        std::reverse(tokens.begin(), tokens.end());
        const std::uint64_t bits = Lh5BlockBits(tokens);
        // The prices are estimates from the previous round, so a round can come out worse than an
        // earlier one; only a strictly smaller block replaces best.
        if (bits < bestBits) {
            bestBits = bits;
            best = tokens;
        }
    }
    return best;
}

}  // namespace upd
