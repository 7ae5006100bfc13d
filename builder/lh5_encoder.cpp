#include "builder/lh5_encoder.h"

#include <algorithm>

#include "builder/lh5_bit_writer.h"
#include "builder/lh5_block_writer.h"
#include "builder/lh5_match_finder.h"
#include "builder/lh5_optimal_parse.h"

namespace upd {
namespace {

constexpr unsigned kMaxChain = 256;
constexpr std::size_t kBlockBytes = 32768;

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
        WriteLh5Block(bits, tokens);
        start = end;
    }
    bits.Flush();
    return out;
}

}  // namespace upd
