#include "builder/lh5_encoder.h"

#include <algorithm>

#include "builder/lh5_bit_writer.h"
#include "builder/lh5_block_writer.h"
#include "builder/lh5_match_finder.h"
#include "builder/lh5_optimal_parse.h"

namespace upd {
namespace {

constexpr unsigned kMaxChain = 256;
constexpr std::size_t kBlockBytes = 65535;

// Writes tokens as one block, or as several where separate codes pay for their extra heads.
void WriteBlocks(Lh5BitWriter& bits, std::span<const Lh5Token> tokens) {
    constexpr std::size_t kMinSplit = 512;
    if (tokens.size() >= 2 * kMinSplit) {
        const std::uint64_t whole = Lh5BlockBits(tokens);
        std::uint64_t best = whole;
        std::size_t bestAt = 0;
        for (int part = 1; part < 16; ++part) {
            const std::size_t at = tokens.size() * static_cast<std::size_t>(part) / 16;
            const std::uint64_t split =
                Lh5BlockBits(tokens.first(at)) + Lh5BlockBits(tokens.subspan(at));
            if (split < best) {
                best = split;
                bestAt = at;
            }
        }
        if (bestAt != 0) {
            WriteBlocks(bits, tokens.first(bestAt));
            WriteBlocks(bits, tokens.subspan(bestAt));
            return;
        }
    }
    WriteLh5Block(bits, tokens);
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
    for (std::size_t start = 0; start < data.size();) {
        const std::size_t end = std::min(data.size(), start + kBlockBytes);
        const std::vector<Lh5Token> tokens = ParseOptimal(finder, data, start, end);
        WriteBlocks(bits, tokens);
        start = end;
    }
    bits.Flush();
    return out;
}

}  // namespace upd
