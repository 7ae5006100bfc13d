// Hand-made -lh5- streams: the odd corners of valid streams, and malformed ones that must be
// refused with ELh5Error rather than read out of bounds.
#include <gtest/gtest.h>

#include <functional>

#include "codec/Lh5Unit.h"
#include "platform/memory_stream.h"
#include "tests/support/lh5_test_support.h"

namespace upd {
namespace {

using test::Bytes;
using test::TBitWriter;
using test::TBlockWriter;

// What a stream says, one step at a time, and the bytes it means (the byte-wise model).
struct TStep {
    bool IsMatch;
    std::uint8_t Byte;
    unsigned Length;
    unsigned Position;
};
TStep Lit(std::uint8_t b) {
    return {false, b, 0, 0};
}
TStep Copy(unsigned length, unsigned position) {
    return {true, 0, length, position};
}

Bytes Model(const std::vector<TStep>& steps) {
    Bytes out;
    for (const TStep& s : steps) {
        if (!s.IsMatch) {
            out.push_back(s.Byte);
            continue;
        }
        for (unsigned i = 0; i < s.Length; ++i) {
            out.push_back(out[out.size() - s.Position - 1]);
        }
    }
    return out;
}

void Put(TBlockWriter& block, const std::vector<TStep>& steps) {
    for (const TStep& s : steps) {
        if (s.IsMatch) {
            block.Match(s.Length, s.Position);
        } else {
            block.Literal(s.Byte);
        }
    }
}

std::vector<TStep> Text(std::size_t n, std::uint32_t seed) {
    std::vector<TStep> steps;
    for (std::uint8_t b : test::RandomBytes(n, seed)) {
        steps.push_back(Lit(b));
    }
    return steps;
}

std::vector<TStep> Join(std::vector<TStep> a, const std::vector<TStep>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One block with every symbol present (flat codes) carrying steps.
Bytes OneBlock(const std::vector<TStep>& steps) {
    TBitWriter out;
    TBlockWriter block(out, static_cast<std::uint16_t>(steps.size()), test::FlatCharLengths(),
                       test::FlatPosLengths());
    Put(block, steps);
    return out.Finish();
}

TEST(Lh5Decode, ValidStreamsDecodeAsTheModelSays) {
    const auto prefix8190 = Text(8190, 1);
    const auto prefix8192 = Text(8192, 2);
    struct TCase {
        const char* Name;
        std::vector<TStep> Steps;
    };
    const std::vector<TCase> cases = {
        {"literals", {Lit('a'), Lit('b'), Lit('c')}},
        {"one full chunk", Text(8192, 3)},
        {"a chunk and one byte", Text(8193, 4)},
        {"match across the chunk boundary", Join(prefix8190, {Copy(256, 100), Copy(40, 5000)})},
        {"distance 1 repeats the byte before", {Lit('q'), Copy(256, 0), Copy(3, 0)}},
        {"distance 8192 reads the slot being written", Join(prefix8192, {Copy(256, 8191)})},
        {"distance 8192 across the boundary", Join(prefix8190, {Copy(20, 8000), Copy(30, 8191)})},
        {"overlapping match", {Lit('x'), Lit('y'), Lit('z'), Copy(200, 2), Copy(17, 6)}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes expected = Model(c.Steps);
        const Bytes stream = OneBlock(c.Steps);
        EXPECT_EQ(
            test::DecodeOurs(test::Payload(static_cast<std::int32_t>(expected.size()), stream)),
            expected);
        EXPECT_EQ(test::DecodeLhasa(stream, expected.size()), expected);
    }
}

// Blocks with unusual codes: a head of 0 codes (65536 of them), long codes resolved by the
// trees, one-symbol codes that take no bits, small-code lengths sent in unary. liblhasa reads
// a head of 0 codes differently, so it checks the variant whose first block has 65535.
TEST(Lh5Decode, BlockHeadsAndCodeShapes) {
    for (const bool zeroHead : {true, false}) {
        SCOPED_TRACE(zeroHead ? "first block of 65536 codes" : "first block of 65535 codes");
        TBitWriter out;
        std::vector<TStep> all;
        const auto big = Join(Text(zeroHead ? 65536 - 300 : 65535 - 300, 5),
                              std::vector<TStep>(300, Copy(256, 7000)));
        {
            TBlockWriter block(out, static_cast<std::uint16_t>(big.size()), test::FlatCharLengths(),
                               test::FlatPosLengths());
            Put(block, big);
            all = Join(all, big);
        }
        // 'A' has a 1-bit code; the match lengths get codes of 13 to 16 bits.
        std::vector<std::uint8_t> fixed(510, 0);
        fixed['A'] = 1;
        for (unsigned s = 260; s < 510; ++s) {
            fixed[s] = static_cast<std::uint8_t>(13 + s % 4);
        }
        const auto skewedChar = test::CompleteLengths(510, fixed);
        // Position lengths of 7 and 9 bits go out in unary.
        const auto skewedPos = test::CompleteLengths(14, {1, 2, 3, 4, 5, 6, 7, 9, 9});
        {
            std::vector<TStep> steps;
            for (unsigned i = 0; i < 600; ++i) {
                steps.push_back(Lit(static_cast<std::uint8_t>(i * 7)));
                steps.push_back(Lit('A'));
            }
            for (unsigned p : {0u, 1u, 3u, 64u, 100u, 300u, 1000u, 4000u, 8191u}) {
                steps.push_back(Copy(3 + p % 254, p));
            }
            TBlockWriter block(out, static_cast<std::uint16_t>(steps.size()), skewedChar,
                               skewedPos);
            Put(block, steps);
            all = Join(all, steps);
        }
        // Char code of one symbol ('x'): count 0, then the symbol; its codes take no bits.
        out.Put(5, 16);
        test::PutSmallLengths(out, test::CompleteLengths(19, {}), 5, 3);
        out.Put(0, 9);
        out.Put('x', 9);
        out.Put(0, 4);
        out.Put(0, 4);
        all = Join(all, std::vector<TStep>(5, Lit('x')));
        // Literals 0 to 255 of 8 bits each, sent through a code-length code of one symbol
        // (symbol 10 is length 8); a position code of one symbol.
        out.Put(4, 16);
        out.Put(0, 5);
        out.Put(10, 5);
        out.Put(256, 9);
        out.Put(0, 4);
        out.Put(0, 4);
        for (std::uint8_t b : {'e', 'n', 'd', '!'}) {
            out.Put(b, 8);
            all.push_back(Lit(b));
        }
        const Bytes expected = Model(all);
        const Bytes stream = out.Finish();
        EXPECT_TRUE(test::DecodeOurs(test::Payload(static_cast<std::int32_t>(expected.size()),
                                                   stream)) == expected);
        if (!zeroHead) {
            EXPECT_TRUE(test::DecodeLhasa(stream, expected.size()) == expected);
        }
    }
}

TEST(Lh5Decode, SizeFieldAndEndOfData) {
    const Bytes abc = OneBlock({Lit('a'), Lit('b'), Lit('c')});
    // Past the end of the data 0 bits follow: symbol 0 has the all-zero code here.
    EXPECT_EQ(test::DecodeOurs(test::Payload(10, abc)),
              test::ToBytes(std::string("abc\0\0\0\0\0\0\0", 10)));
    // The block gives 3 codes; the next head, read from 0 bits, makes one-symbol codes of
    // symbol 0, so a long cut-short stream still unpacks to exactly its size.
    EXPECT_EQ(test::DecodeOurs(test::Payload(70000, abc)).size(), 70000u);

    for (std::int32_t size : {0, -1, -70000}) {
        TMemoryStream source(test::Payload(size, abc));
        TMemoryStream dest(test::ToBytes("keep"));
        dest.SetPosition(2);
        Lh5Decode(source, dest);
        EXPECT_EQ(dest.Bytes(), test::ToBytes("keep"));
        EXPECT_EQ(dest.Position(), 2);
    }
    for (const Bytes& shortSource : {Bytes{}, Bytes{5}, Bytes{5, 0, 0}}) {
        TMemoryStream source(shortSource);
        TMemoryStream dest;
        Lh5Decode(source, dest);
        EXPECT_EQ(dest.Size(), 0);
    }
    // The payload starts at the source's position; Dest is written at its own.
    Bytes withHeader = test::ToBytes("HEADER");
    const Bytes payload = test::Payload(3, abc);
    withHeader.insert(withHeader.end(), payload.begin(), payload.end());
    TMemoryStream source(withHeader);
    source.SetPosition(6);
    TMemoryStream dest(test::ToBytes(">>"));
    dest.SetPosition(2);
    Lh5Decode(source, dest);
    EXPECT_EQ(dest.Bytes(), test::ToBytes(">>abc"));
    EXPECT_EQ(dest.Position(), 5);
}

// Each of these streams is malformed; the decoder must refuse it, not end the process nor
// read outside its tables.
TEST(Lh5Decode, MalformedStreamsAreRefused) {
    using Writer = std::function<void(TBitWriter&)>;
    const auto lengthCode = test::CompleteLengths(19, {});
    const auto headThen = [&](const Writer& charPart) {
        return [&, charPart](TBitWriter& out) {
            out.Put(1, 16);
            test::PutSmallLengths(out, lengthCode, 5, 3);
            charPart(out);
        };
    };
    const auto withChar = [](std::vector<std::uint8_t> charLen, std::vector<std::uint8_t> posLen) {
        return [=](TBitWriter& out) { TBlockWriter block(out, 1, charLen, posLen); };
    };
    std::vector<std::uint8_t> overFull(510, 0);
    overFull[0] = overFull[1] = overFull[2] = overFull[3] = 1;  // 2 x 65536
    std::vector<std::uint8_t> oneOfLength1(510, 0);
    oneOfLength1['a'] = 1;
    auto posOverFull = test::FlatPosLengths();
    posOverFull[2] = 1;
    posOverFull[3] = 1;
    posOverFull[4] = 1;
    posOverFull[5] = 1;

    struct TCase {
        const char* Name;
        Writer Write;
    };
    const std::vector<TCase> cases = {
        {"char code with one length of 1", withChar(oneOfLength1, test::FlatPosLengths())},
        {"char code filled twice over", withChar(overFull, test::FlatPosLengths())},
        {"position code filled more than once", withChar(test::FlatCharLengths(), posOverFull)},
        {"code-length code filled twice over",
         [](TBitWriter& out) {
             out.Put(1, 16);
             test::PutSmallLengths(out, std::vector<std::uint8_t>(4, 1), 5, 3);
         }},
        {"lengths all 0",
         [](TBitWriter& out) {
             out.Put(1, 16);
             out.Put(5, 5);  // five lengths of 0, zero run of 0
             for (int i = 0; i < 3; ++i)
                 out.Put(0, 3);
             out.Put(0, 2);
             out.Put(0, 3);
             out.Put(0, 3);
         }},
        {"code-length count above 19", [](TBitWriter& out) { out.Put(1, 16), out.Put(20, 5); }},
        {"char count above 510", headThen([](TBitWriter& out) { out.Put(511, 9); })},
        {"position count above 14",
         headThen([](TBitWriter& out) { out.Put(0, 9), out.Put('a', 9), out.Put(15, 4); })},
        {"small length of 20",
         [](TBitWriter& out) {
             out.Put(1, 16);
             out.Put(19, 5);
             out.Put(0xFFFF, 16);  // 111 and thirteen 1 bits
         }},
        {"small length of 17",
         [](TBitWriter& out) {
             out.Put(1, 16);
             out.Put(19, 5);
             out.Put(7, 3);
             out.Put(0x3FF, 10);
             out.Put(0, 1);
         }},
        {"one-symbol code-length code of symbol 19",
         [](TBitWriter& out) { out.Put(1, 16), out.Put(0, 5), out.Put(19, 5); }},
        {"one-symbol char code of symbol 510",
         headThen([](TBitWriter& out) { out.Put(0, 9), out.Put(510, 9); })},
        {"one-symbol position code of symbol 14", headThen([](TBitWriter& out) {
             out.Put(0, 9), out.Put('a', 9), out.Put(0, 4), out.Put(14, 4);
         })},
        {"zero run past symbol 509", headThen([&](TBitWriter& out) {
             out.Put(510, 9);
             test::TCanonicalCode(lengthCode).Put(out, 2);
             out.Put(511, 9);  // 531 zeros
         })},
        {"match before the first byte",
         [](TBitWriter& out) {
             TBlockWriter block(out, 2, test::FlatCharLengths(), test::FlatPosLengths());
             block.Literal('a');
             block.Match(3, 1);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitWriter out;
        c.Write(out);
        const Bytes stream = out.Finish();
        try {
            test::DecodeOurs(test::Payload(100, stream));
            ADD_FAILURE() << "not refused";
        } catch (const ELh5Error& e) {
            EXPECT_STREQ(e.what(), "Invalid changes. The Update File may be corrupt.");
        }
    }
}

}  // namespace
}  // namespace upd
