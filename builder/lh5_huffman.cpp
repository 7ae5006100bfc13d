#include "builder/lh5_huffman.h"

#include <algorithm>
#include <array>

namespace upd {

std::vector<std::uint8_t> BuildCodeLengths(std::span<const std::uint32_t> freq, unsigned maxBits) {
    std::vector<std::uint8_t> lengths(freq.size(), 0);
    struct Leaf {
        std::uint32_t freq;
        std::uint32_t symbol;
    };
    std::vector<Leaf> leaves;
    for (std::size_t s = 0; s < freq.size(); ++s) {
        if (freq[s] != 0) {
            leaves.push_back({freq[s], static_cast<std::uint32_t>(s)});
        }
    }
    const std::size_t n = leaves.size();
    if (n < 2) {
        return lengths;
    }
    std::sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) {
        return a.freq != b.freq ? a.freq < b.freq : a.symbol < b.symbol;
    });

    // Two-queue Huffman: leaves in ascending order, internal nodes are made in ascending order
    // too, so the two smallest are always at the heads of the two queues. Nodes 0..n-1 are the
    // leaves, n..2n-2 the internal nodes.
    std::vector<std::uint64_t> weight(2 * n - 1);
    std::vector<std::uint32_t> parent(2 * n - 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        weight[i] = leaves[i].freq;
    }
    std::size_t nextLeaf = 0;
    std::size_t nextInner = n;
    for (std::size_t made = n; made < 2 * n - 1; ++made) {
        std::size_t pick[2];
        for (std::size_t& p : pick) {
            if (nextLeaf < n && (nextInner >= made || weight[nextLeaf] <= weight[nextInner])) {
                p = nextLeaf++;
            } else {
                p = nextInner++;
            }
        }
        weight[made] = weight[pick[0]] + weight[pick[1]];
        parent[pick[0]] = parent[pick[1]] = static_cast<std::uint32_t>(made);
    }
    std::vector<std::uint32_t> depth(2 * n - 1, 0);
    for (std::size_t i = 2 * n - 2; i-- > 0;) {
        depth[i] = depth[parent[i]] + 1;
    }

    // Fold codes that are too long into the limit, then restore the code space: each round
    // takes one code of the longest length away and splits a shorter one, which frees exactly
    // one unit of the longest length.
    std::array<std::uint32_t, 64> count{};
    for (std::size_t i = 0; i < n; ++i) {
        ++count[std::min<std::uint32_t>(depth[i], maxBits)];
    }
    std::uint64_t total = 0;
    for (unsigned l = 1; l <= maxBits; ++l) {
        total += static_cast<std::uint64_t>(count[l]) << (maxBits - l);
    }
    while (total > (std::uint64_t{1} << maxBits)) {
        --count[maxBits];
        for (unsigned l = maxBits - 1; l > 0; --l) {
            if (count[l] != 0) {
                --count[l];
                count[l + 1] += 2;
                break;
            }
        }
        --total;
    }

    // The rarest symbols get the longest codes.
    std::size_t i = 0;
    for (unsigned l = maxBits; l > 0; --l) {
        for (std::uint32_t k = 0; k < count[l]; ++k) {
            lengths[leaves[i++].symbol] = static_cast<std::uint8_t>(l);
        }
    }
    return lengths;
}

std::vector<std::uint16_t> BuildCanonicalCodes(std::span<const std::uint8_t> lengths) {
    std::array<std::uint32_t, 18> count{};
    for (std::uint8_t l : lengths) {
        ++count[l];
    }
    count[0] = 0;
    std::array<std::uint32_t, 18> next{};
    std::uint32_t code = 0;
    for (unsigned l = 1; l <= 16; ++l) {
        next[l] = code;
        code = (code + count[l]) << 1;
    }
    std::vector<std::uint16_t> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] != 0) {
            codes[s] = static_cast<std::uint16_t>(next[lengths[s]]++);
        }
    }
    return codes;
}

}  // namespace upd
