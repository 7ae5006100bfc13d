/*
 * Round-trips Lh5Encode output through the project's own Lh5Decode. DecodeWithOurs puts a 4-byte
 * little-endian unpacked size in front of the raw stream, because the decoder expects a payload
 * framed that way. The cases sit around the 8192-byte boundary and mix runs, text, random data and
 * repeats.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "builder/lh5_encoder.h"
#include "codec/Lh5Unit.h"
#include "platform/memory_stream.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

using test::Bytes;

// Frames an encoder stream as a payload (unpacked size first) and unpacks it with our decoder.
Bytes DecodeWithOurs(const Bytes& stream, std::size_t size) {
    Bytes payload(4);
    for (int i = 0; i < 4; ++i) {
        // Little-endian size: 8193 becomes 01 20 00 00.
        payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    payload.insert(payload.end(), stream.begin(), stream.end());
    TMemoryStream source(std::move(payload));
    TMemoryStream dest;
    Lh5Decode(source, dest);
    return dest.Bytes();
}

// Our decoder reads what the encoder writes, across chunk and block boundaries.
TEST(Lh5EncoderRoundTrip, OurDecoderGivesTheInputBack) {
    // A run of 20000 bytes follows 30000 random bytes. Then one random 8192-byte piece appears
    // three times, so its copies lie exactly 8192 bytes back.
    Bytes mixed = test::RandomBytes(30000, 31);
    mixed.insert(mixed.end(), 20000, 0x90);
    const Bytes tail = test::RandomBytes(8192, 32);
    for (int i = 0; i < 3; ++i) {
        mixed.insert(mixed.end(), tail.begin(), tail.end());
    }
    Bytes text;
    for (int i = 0; i < 4000; ++i) {
        const std::string line = "record " + std::to_string(i * 7 % 1000) + " of the update\r\n";
        text.insert(text.end(), line.begin(), line.end());
    }
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"one byte", {0x7F}},
        {"8192 bytes", test::RandomBytes(8192, 33)},
        {"8193 bytes", test::RandomBytes(8193, 34)},
        {"run", Bytes(100000, 0)},
        {"text", text},
        {"random, a run, and three copies of 8192 bytes", mixed},
        {"over one stretch of codes", test::RandomBytes(140000, 35)},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(DecodeWithOurs(Lh5Encode(c.data), c.data.size()) == c.data) << c.name;
    }
}

}  // namespace
}  // namespace upd
