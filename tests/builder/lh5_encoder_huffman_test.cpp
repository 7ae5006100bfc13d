/*
 * Tests the Huffman helpers that LH5 encoding uses. BuildCodeLengths turns symbol frequencies into
 * code lengths capped at 16 bits. The tests check that the lengths form a complete prefix code,
 * that a length is zero exactly where the frequency is zero, and that more frequent symbols never
 * get longer codes. Fewer than two used symbols must give all zeros. BuildCanonicalCodes then
 * assigns code values by length and by symbol index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "builder/lh5_huffman.h"

namespace upd {
namespace {

// The code space the lengths use, in units of 2^-16: a complete code uses exactly 65536.
std::uint64_t CodeSpace(const std::vector<std::uint8_t>& lengths) {
    std::uint64_t sum = 0;
    for (std::uint8_t l : lengths) {
        if (l != 0) {
            // A code of length l takes 2^(16-l) of the 65536 units. For example, lengths 1, 2 and
            // 2 give 32768 + 16384 + 16384 = 65536, which is complete.
            sum += std::uint64_t{1} << (16 - l);
        }
    }
    return sum;
}

TEST(Lh5Huffman, LengthsFormACompleteCodeWithinTheLimit) {
    // Fibonacci frequencies drive unlimited Huffman depth up to 39 for 40 symbols, so the 16-bit
    // cap must reshape the tree.
    std::vector<std::uint32_t> fibonacci(40);
    fibonacci[0] = fibonacci[1] = 1;
    for (std::size_t i = 2; i < fibonacci.size(); ++i) {
        fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
    }
    std::vector<std::uint32_t> wide(510, 1);
    // One symbol at 5000000 against 509 symbols of weight 1 gives a very deep tree on the light
    // side.
    wide[300] = 5000000;
    std::vector<std::uint32_t> powers(24);
    for (std::size_t i = 0; i < powers.size(); ++i) {
        powers[i] = 1u << i;
    }
    const struct {
        const char* name;
        std::vector<std::uint32_t> freq;
    } cases[] = {
        {"fibonacci (unlimited depth 39)", fibonacci},
        {"powers of two (unlimited depth 23)", powers},
        {"all 510 symbols, one dominant", wide},
        {"two symbols", {0, 7, 0, 1}},
        {"uniform", std::vector<std::uint32_t>(19, 3)},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> len = BuildCodeLengths(c.freq, 16);
        ASSERT_EQ(len.size(), c.freq.size()) << c.name;
        EXPECT_EQ(CodeSpace(len), 65536u) << c.name;
        for (std::size_t s = 0; s < len.size(); ++s) {
            EXPECT_LE(len[s], 16) << c.name;
            EXPECT_EQ(len[s] == 0, c.freq[s] == 0) << c.name << " symbol " << s;
        }
        // A more frequent symbol never gets a longer code.
        for (std::size_t a = 0; a < len.size(); ++a) {
            for (std::size_t b = 0; b < len.size(); ++b) {
                // Unused symbols are skipped, because their length 0 would otherwise fail against
                // every used symbol.
                if (c.freq[a] > c.freq[b] && c.freq[b] != 0) {
                    EXPECT_LE(len[a], len[b]) << c.name;
                }
            }
        }
    }
}

TEST(Lh5Huffman, FewerThanTwoSymbolsGiveNoLengths) {
    for (const std::vector<std::uint32_t>& freq :
         {std::vector<std::uint32_t>(14, 0), std::vector<std::uint32_t>{0, 0, 9, 0}}) {
        const std::vector<std::uint8_t> len = BuildCodeLengths(freq, 16);
        EXPECT_TRUE(std::all_of(len.begin(), len.end(), [](std::uint8_t l) { return l == 0; }));
    }
}

// Shorter codes come first, and codes of one length go to the symbols in increasing order.
TEST(Lh5Huffman, CanonicalCodesFollowTheDecodersOrder) {
    const std::vector<std::uint8_t> lengths = {3, 0, 1, 4, 2, 4};
    const std::vector<std::uint16_t> codes = BuildCanonicalCodes(lengths);
    // Traced: symbol 2 (length 1) gets 0, symbol 4 (length 2) gets 10, symbol 0 (length 3) gets
    // 110, and symbols 3 and 5 (length 4) get 1110 and 1111. Unused symbol 1 gets 0.
    const std::vector<std::uint16_t> expected = {0b110, 0, 0b0, 0b1110, 0b10, 0b1111};
    EXPECT_EQ(codes, expected);
}

}  // namespace
}  // namespace upd
