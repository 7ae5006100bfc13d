#include "builder/lh5_encoder.h"

#include <algorithm>

#include "builder/lh5_bit_writer.h"
#include "builder/lh5_block_writer.h"
#include "builder/lh5_match_finder.h"
#include "builder/lh5_optimal_parse.h"

namespace upd {
namespace {

constexpr unsigned kMaxChain = 256;
// A stretch is parsed as a whole and then cut into blocks; it may give at most one block's
// worth of codes.
constexpr std::size_t kStretchBytes = kLh5MaxBlockCodes;

// Where tokens are better sent as several blocks: the token counts of the blocks, found by
// halving where separate codes pay for their extra heads.
void PlanBlocks(std::span<const Lh5Token> tokens, std::vector<std::size_t>& counts) {
    constexpr std::size_t kMinSplit = 512;
    constexpr std::size_t kTries = 16;
    if (tokens.size() >= 2 * kMinSplit) {
        std::uint64_t best = Lh5BlockBits(tokens);
        std::size_t bestAt = 0;
        for (std::size_t part = 1; part < kTries; ++part) {
            const std::size_t at = tokens.size() * part / kTries;
            const std::uint64_t split =
                Lh5BlockBits(tokens.first(at)) + Lh5BlockBits(tokens.subspan(at));
            if (split < best) {
                best = split;
                bestAt = at;
            }
        }
        if (bestAt != 0) {
            PlanBlocks(tokens.first(bestAt), counts);
            PlanBlocks(tokens.subspan(bestAt), counts);
            return;
        }
    }
    counts.push_back(tokens.size());
}

std::size_t BytesOf(std::span<const Lh5Token> tokens) {
    std::size_t n = 0;
    for (const Lh5Token& t : tokens) {
        n += t.Symbol < 256 ? 1 : t.Symbol - 253u;
    }
    return n;
}

}  // namespace

std::vector<std::uint8_t> Lh5Encode(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out;
    if (data.empty()) {
        return out;
    }
    out.reserve(data.size() / 2 + 64);
    Lh5BitWriter bits(out);
    Lh5MatchFinder finder(data, kMaxChain, kLh5NiceLength);
    std::vector<std::size_t> counts;
    for (std::size_t start = 0; start < data.size();) {
        const std::size_t end = std::min(data.size(), start + kStretchBytes);
        const Lh5Parser parser(finder, data, start, end);
        const std::vector<Lh5Token> tokens = parser.Parse(0, end - start);
        counts.clear();
        PlanBlocks(tokens, counts);
        if (counts.size() == 1) {
            WriteLh5Block(bits, tokens);
        } else {
            // Each block parsed again on its own, with prices of its own.
            std::size_t token = 0;
            std::size_t from = 0;
            for (std::size_t count : counts) {
                const std::span<const Lh5Token> slice = std::span(tokens).subspan(token, count);
                const std::size_t to = from + BytesOf(slice);
                const std::vector<Lh5Token> again = parser.Parse(from, to);
                WriteLh5Block(bits, Lh5BlockBits(again) < Lh5BlockBits(slice)
                                        ? std::span<const Lh5Token>(again)
                                        : slice);
                token += count;
                from = to;
            }
        }
        start = end;
    }
    bits.Flush();
    return out;
}

}  // namespace upd
