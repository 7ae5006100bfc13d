#include <gtest/gtest.h>
#include <lha_decoder.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "builder/lh5_encoder.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

using test::Bytes;

// Decodes a raw -lh5- stream with liblhasa's decoder, expecting `size` bytes out.
Bytes DecodeWithLhasa(const Bytes& stream, std::size_t size) {
    struct Source {
        const Bytes* data;
        std::size_t pos;
    } source{&stream, 0};
    auto read = [](void* buf, std::size_t len, void* user) -> std::size_t {
        auto* s = static_cast<Source*>(user);
        const std::size_t n = std::min(len, s->data->size() - s->pos);
        std::memcpy(buf, s->data->data() + s->pos, n);
        s->pos += n;
        return n;
    };
    char method[] = "-lh5-";
    LHADecoderType* type = lha_decoder_for_name(method);
    LHADecoder* decoder = lha_decoder_new(type, read, &source, size);
    Bytes out(size);
    std::size_t got = 0;
    while (got < size) {
        const std::size_t n = lha_decoder_read(decoder, out.data() + got, size - got);
        if (n == 0) {
            break;
        }
        got += n;
    }
    lha_decoder_free(decoder);
    out.resize(got);
    return out;
}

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
        x = x * 1103515245u + 12345u;
        const char* w = words[(x >> 16) % 11];
        out.insert(out.end(), w, w + std::strlen(w));
    }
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
        ramp[i] = static_cast<std::uint8_t>(i * i >> 5);
    }
    // Every byte value once per 256, so a block of literals needs all 256 character symbols.
    Bytes allBytes(256 * 300);
    for (std::size_t i = 0; i < allBytes.size(); ++i) {
        allBytes[i] = static_cast<std::uint8_t>((i * 167) ^ (i / 256));
    }
    // Geometric frequencies force Huffman code lengths well past 16 bits before limiting.
    Bytes skewed;
    for (unsigned b = 0; b < 24; ++b) {
        skewed.insert(skewed.end(), std::size_t{1} << (b < 20 ? b : 0),
                      static_cast<std::uint8_t>(b * 11));
    }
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
        const Bytes back = DecodeWithLhasa(stream, c.data.size());
        ASSERT_EQ(back.size(), c.data.size()) << c.name;
        EXPECT_TRUE(back == c.data) << c.name;
    }
}

TEST(Lh5Encoder, CompressesRedundantData) {
    EXPECT_LT(Lh5Encode(Bytes(200000, 0)).size(), 200u);
    const Bytes text = TextLike(100000, 7);
    EXPECT_LT(Lh5Encode(text).size(), text.size() / 3);
    // Incompressible data costs little more than its own size.
    const Bytes random = test::RandomBytes(100000, 8);
    EXPECT_LT(Lh5Encode(random).size(), random.size() + random.size() / 50);
}

}  // namespace
}  // namespace upd
