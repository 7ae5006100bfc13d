/*
 * Checks Lh5Encode by decoding its output with the lhasa reference decoder from the test support.
 * Cases() collects inputs chosen to stress particular encoder paths. Tests also cover the
 * empty-input result and minimum compression on redundant data. A second path builds token lists
 * by hand and writes them through WriteLh5Block and Lh5BitWriter. Expand gives the bytes these
 * tokens should decode to, and Lh5BlockBits gives the expected size. The last test wraps a stream
 * in a level-0 .lzh archive and runs the lhasa tool on it, when the tool is installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "builder/lh5_bit_writer.h"
#include "builder/lh5_block_writer.h"
#include "builder/lh5_encoder.h"
#include "tests/support/lh5_test_support.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

using test::Bytes;

Bytes Repeat(const Bytes& piece, std::size_t times) {
    Bytes out;
    for (std::size_t i = 0; i < times; ++i) {
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

Bytes TextLike(std::size_t size, std::uint32_t seed) {
    static const char* words[] = {"update ",   "file ",   "record ", "the ",  "of ",    "a ",
                                  "patch\r\n", "window ", "block ",  "code ", "length "};
    Bytes out;
    std::uint32_t x = seed;
    while (out.size() < size) {
        // Linear congruential step. Bits 16 and up pick one of the 11 words, so the same seed
        // always gives the same text.
        x = x * 1103515245u + 12345u;
        const char* w = words[(x >> 16) % 11];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    // The last word is cut off so the result is exactly size bytes.
    out.resize(size);
    return out;
}

struct Case {
    const char* name;
    Bytes data;
};

std::vector<Case> Cases() {
    Bytes ramp(70000);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        // i*i >> 5, truncated to a byte, changes slowly near the start and faster later. This
        // gives long runs early and little repetition at the end.
        ramp[i] = static_cast<std::uint8_t>(i * i >> 5);
    }
    // Every byte value once per 256, so a block of literals needs all 256 character symbols.
    Bytes allBytes(256 * 300);
    for (std::size_t i = 0; i < allBytes.size(); ++i) {
        // Because 167 is odd, i*167 mod 256 is a permutation within each 256-byte block. XOR with
        // the block index keeps it a permutation, and it varies the order from block to block.
        allBytes[i] = static_cast<std::uint8_t>((i * 167) ^ (i / 256));
    }
    // Geometric frequencies force Huffman code lengths well past 16 bits before limiting.
    Bytes skewed;
    for (unsigned b = 0; b < 24; ++b) {
        // For b below 20, byte b*11 appears 2^b times; bytes for b from 20 to 23 appear once each.
        // This spans a frequency ratio of 2^19.
        skewed.insert(skewed.end(), std::size_t{1} << (b < 20 ? b : 0),
                      static_cast<std::uint8_t>(b * 11));
    }
    // The sort followed by a Fisher–Yates shuffle driven by an LCG spreads the bytes out.
    // Otherwise matches would absorb the runs and the literal frequencies would never reach the
    // coder.
    std::sort(skewed.begin(), skewed.end());
    Bytes skewedShuffled = skewed;
    std::uint32_t x = 1;
    for (std::size_t i = skewedShuffled.size(); i > 1; --i) {
        x = x * 1664525u + 1013904223u;
        std::swap(skewedShuffled[i - 1], skewedShuffled[x % i]);
    }
    return {
        {"one byte", {0x41}},
        {"two bytes", {0x00, 0xFF}},
        {"short run", Bytes(3, 7)},
        {"long run", Bytes(200000, 0)},
        {"text", TextLike(50000, 1)},
        {"random", test::RandomBytes(40000, 3)},
        {"random 8192 repeated (distance 8192)", Repeat(test::RandomBytes(8192, 4), 3)},
        {"random 8191 repeated", Repeat(test::RandomBytes(8191, 5), 3)},
        {"random 8193 repeated (just out of reach)", Repeat(test::RandomBytes(8193, 6), 3)},
        {"ramp", ramp},
        {"all byte values", allBytes},
        {"skewed frequencies", skewedShuffled},
        {"text then random then text",
         [] {
             Bytes b = TextLike(30000, 2);
             Bytes r = test::RandomBytes(30000, 9);
             b.insert(b.end(), r.begin(), r.end());
             Bytes t = TextLike(30000, 2);
             b.insert(b.end(), t.begin(), t.end());
             return b;
         }()},
    };
}

TEST(Lh5Encoder, EmptyInputGivesEmptyStream) {
    EXPECT_TRUE(Lh5Encode({}).empty());
}

TEST(Lh5Encoder, LhasaDecodesEveryCase) {
    for (const Case& c : Cases()) {
        const Bytes stream = Lh5Encode(c.data);
        const Bytes back = test::DecodeLhasa(stream, c.data.size());
        ASSERT_EQ(back.size(), c.data.size()) << c.name;
        EXPECT_TRUE(back == c.data) << c.name;
    }
}

TEST(Lh5Encoder, CompressesRedundantData) {
    // 200000 zero bytes must shrink below 200 bytes.
    EXPECT_LT(Lh5Encode(Bytes(200000, 0)).size(), 200u);
    const Bytes text = TextLike(100000, 7);
    EXPECT_LT(Lh5Encode(text).size(), text.size() / 3);
    // Incompressible data costs little more than its own size.
    const Bytes random = test::RandomBytes(100000, 8);
    // The bound allows 2% overhead on random data.
    EXPECT_LT(Lh5Encode(random).size(), random.size() + random.size() / 50);
}

// What a token list stands for, expanded the plain way.
Bytes Expand(const std::vector<Lh5Token>& tokens) {
    Bytes out;
    for (const Lh5Token& t : tokens) {
        // Symbols below 256 are literal bytes. Any other symbol is a match of length Symbol - 253,
        // so 256 means length 3 and 509 means length 256.
        if (t.Symbol < 256) {
            out.push_back(static_cast<std::uint8_t>(t.Symbol));
            continue;
        }
        // Position is the distance minus one, so from lands distance bytes back.
        const std::size_t from = out.size() - t.Position - 1;
        for (unsigned i = 0; i < t.Symbol - 253u; ++i) {
            // Copying one byte at a time lets a match overlap its own output. With distance 1, the
            // last byte is repeated.
            out.push_back(out[from + i]);
        }
    }
    return out;
}

Lh5Token Match(unsigned length, unsigned distance) {
    // Inverse of Expand: for example, length 3 at distance 1 becomes symbol 256 with position 0.
    return {static_cast<std::uint16_t>(length + 253), static_cast<std::uint16_t>(distance - 1)};
}

// Token lists made by hand, written as blocks of the given number of codes: full blocks,
// one-symbol codes, every length and every position symbol.
TEST(Lh5Encoder, HandMadeBlocksDecode) {
    std::vector<Lh5Token> literals;
    for (std::uint8_t b : test::RandomBytes(65535 + 10, 11)) {
        literals.push_back({b, 0});
    }
    std::vector<Lh5Token> runs = {{0x55, 0}};
    // One literal followed by 65534 copies of length 256 at distance 1. That is 65535 codes using
    // two symbols (0x55 and 509) and a single position value.
    runs.insert(runs.end(), 65534, Match(256, 1));
    std::vector<Lh5Token> everyShape;
    for (std::uint8_t b : test::RandomBytes(8192, 12)) {
        everyShape.push_back({b, 0});
    }
    for (unsigned length = 3; length <= 256; ++length) {
        for (unsigned symbol = 0; symbol < 14; ++symbol) {
            const unsigned position =
                symbol == 0 ? 0 : (1u << (symbol - 1)) + (length % (1u << (symbol - 1)));
            everyShape.push_back(Match(length, position + 1));
        }
        // Distance 8192 is position 8191, the farthest a match reaches.
        everyShape.push_back(Match(length, 8192));
    }
    const struct {
        const char* name;
        std::vector<Lh5Token> tokens;
        std::size_t blockCodes;
    } cases[] = {
        {"65535 literals in one block, then 10", literals, 65535},
        {"one block of 65535 codes of two symbols, one position symbol", runs, 65535},
        {"every length with every position symbol", everyShape, 65535},
        {"every length with every position symbol, small blocks", everyShape, 1000},
        {"a single literal symbol", std::vector<Lh5Token>(3000, Lh5Token{'A', 0}), 65535},
        {"one-code blocks", std::vector<Lh5Token>(5, Lh5Token{'A', 0}), 1},
    };
    for (const auto& c : cases) {
        Bytes stream;
        Lh5BitWriter bits(stream);
        for (std::size_t i = 0; i < c.tokens.size(); i += c.blockCodes) {
            // The last block takes whatever remains. With blockCodes 1, each of the 5 tokens is a
            // block of its own.
            const std::size_t n = std::min(c.blockCodes, c.tokens.size() - i);
            WriteLh5Block(bits, std::span(c.tokens).subspan(i, n));
        }
        // Flush writes out the partly filled last byte, so the stream is padded to a whole byte.
        bits.Flush();
        const Bytes expected = Expand(c.tokens);
        EXPECT_TRUE(test::DecodeLhasa(stream, expected.size()) == expected) << c.name;
        // When all tokens fit in one block, the stream is Lh5BlockBits plus fewer than 8 padding
        // bits. When they are split into several blocks, each extra block header pushes the size
        // past that bound.
        EXPECT_EQ(stream.size() * 8 - Lh5BlockBits(c.tokens) < 8, c.tokens.size() <= c.blockCodes)
            << c.name;
    }
}

// The CRC-16 of .lzh archives (reflected polynomial 0xA001, start 0).
std::uint16_t ArchiveCrc16(const Bytes& data) {
    std::uint16_t crc = 0;
    for (std::uint8_t b : data) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) {
            // Reflected bitwise CRC: the low bit decides whether 0xA001 is XORed in after each
            // shift.
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
        }
    }
    return crc;
}

void PutLe(Bytes& out, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// A one-file archive with a level-0 header around an -lh5- stream.
Bytes Level0Archive(const std::string& name, const Bytes& original, const Bytes& packed) {
    Bytes header;
    const std::string method = "-lh5-";
    header.insert(header.end(), method.begin(), method.end());
    PutLe(header, static_cast<std::uint32_t>(packed.size()), 4);
    PutLe(header, static_cast<std::uint32_t>(original.size()), 4);
    PutLe(header, 0x5A210000u, 4);  // 1 Jan 2025, 00:00
    header.push_back(0x20);         // attribute
    header.push_back(0);            // header level
    header.push_back(static_cast<std::uint8_t>(name.size()));
    header.insert(header.end(), name.begin(), name.end());
    PutLe(header, ArchiveCrc16(original), 2);
    // The header checksum is the byte sum, mod 256, of everything after the first two bytes.
    std::uint8_t sum = 0;
    for (std::uint8_t b : header) {
        sum = static_cast<std::uint8_t>(sum + b);
    }
    Bytes archive(2 + header.size());
    // The first byte holds the header length. The second holds the checksum, and neither is
    // counted in the sum.
    archive[0] = static_cast<std::uint8_t>(header.size());
    archive[1] = sum;
    std::copy(header.begin(), header.end(), archive.begin() + 2);
    archive.insert(archive.end(), packed.begin(), packed.end());
    // A zero header-length byte after the data marks the end of the archive.
    archive.push_back(0);
    return archive;
}

TEST(Lh5Encoder, LhasaToolExtractsAnArchive) {
    // Exit status 0 from command -v means lhasa is on the PATH.
    if (test::RunCommand("command -v lhasa >/dev/null") != 0) {
        GTEST_SKIP() << "lhasa is not installed";
    }
    Bytes data = TextLike(40000, 21);
    const Bytes random = test::RandomBytes(20000, 22);
    data.insert(data.end(), random.begin(), random.end());
    test::TempDir dir;
    test::WriteFile(dir / "test.lzh", Level0Archive("payload.bin", data, Lh5Encode(data)));
    std::string output;
    // tq tests the archive's CRCs and xqf extracts it; both are quiet, and xqf overwrites. Their
    // output is kept for the failure message.
    ASSERT_EQ(test::RunCommand("cd '" + dir.Path() + "' && lhasa tq test.lzh && lhasa xqf test.lzh",
                               &output),
              0)
        << output;
    EXPECT_TRUE(test::ReadFile(dir / "payload.bin") == data);
}

}  // namespace
}  // namespace upd
