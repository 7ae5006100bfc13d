// The difference generator: every stream it writes must keep the format's rules and rebuild the
// new file exactly, and content that lines up with the old file must cost little.
#include "builder/diff_generator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "codec/aCRC32.h"
#include "codec/aDiff.h"
#include "platform/memory_stream.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

using test::Bytes;
using test::Concat;
using test::RandomBytes;
using test::Slice;

// 1 MiB. Test sizes are built from it so they straddle the 2 MiB block limit.
constexpr std::size_t kMiB = 1024 * 1024;

// A strict reading of a difference stream, independent of the applier: it refuses anything the
// format forbids (lengths over 2 MiB, copies outside the old block, unordered entries, unused
// old bytes past the old file's end) rather than only what the applier's checks would catch.
class TStrictReader {
  public:
    TStrictReader(const Bytes& diff, const Bytes& old) : diff_(diff), old_(old) {}

    // Each block starts with an old length: that many old bytes are taken in file order as the
    // block's old part. A kind byte follows. Kind 0 is a literal with its CRC, and a length of 0
    // ends the stream. Kind 1 gives the new and old CRCs, a pool and a list of copies. It throws a
    // runtime_error naming the first rule broken.
    Bytes Apply() {
        Bytes out;
        for (;;) {
            const std::size_t oldLength = Length();
            // Compared as a subtraction from the remaining old bytes, so an oversized length
            // cannot wrap around.
            if (oldLength > old_.size() - oldPos_) {
                throw std::runtime_error("old block runs past the old file");
            }
            const std::uint8_t* oldBlock = old_.data() + oldPos_;
            oldPos_ += oldLength;
            const std::uint8_t kind = Take(1)[0];
            if (kind == 0) {
                const std::size_t newLength = Length();
                if (newLength == 0) {
                    break;
                }
                const std::uint32_t crc = U32();
                const std::uint8_t* bytes = Take(newLength);
                Expect(CalcCrc32(bytes, newLength) == crc, "literal CRC");
                out.insert(out.end(), bytes, bytes + newLength);
                ++literalBlocks;
            } else if (kind == 1) {
                const std::uint32_t newCrc = U32();
                Expect(U32() == CalcCrc32(oldBlock, oldLength), "old block CRC");
                const std::size_t poolLength = Length();
                const std::size_t listLength = Length();
                // Each copy entry is 10 bytes: a 2-byte count, then 1-based source and destination
                // positions of 4 bytes each.
                Expect(listLength % 10 == 0, "whole copy entries");
                const std::uint8_t* pool = Take(poolLength);
                const std::uint8_t* list = Take(listLength);
                Bytes piece;
                std::size_t poolPos = 0;
                for (std::size_t i = 0; i < listLength / 10; ++i) {
                    const std::uint8_t* e = list + i * 10;
                    const std::size_t count = e[0] | (e[1] << 8);
                    const std::size_t source = Le32(e + 2);
                    const std::size_t dest = Le32(e + 6);
                    Expect(dest >= piece.size() + 1, "entries in order");
                    // The pool fills the space between the rebuilt piece's end and the entry's
                    // destination. For an entry with destination 4 on an empty piece, the gap is 4
                    // - 1 - 0 = 3 pool bytes before the copy.
                    const std::size_t gap = dest - 1 - piece.size();
                    Expect(gap <= poolLength - poolPos, "gap within the pool");
                    piece.insert(piece.end(), pool + poolPos, pool + poolPos + gap);
                    poolPos += gap;
                    // The source is 1-based, and count is checked against what remains after it,
                    // so source + count cannot overflow.
                    Expect(
                        source >= 1 && source - 1 <= oldLength && count <= oldLength - (source - 1),
                        "copy within the old block");
                    piece.insert(piece.end(), oldBlock + source - 1, oldBlock + source - 1 + count);
                    Expect(piece.size() <= kDiffBlockLimit, "rebuilt block within 2 MiB");
                }
                // Leftover pool bytes would be ignored by a looser applier. This reader refuses
                // them.
                Expect(poolPos == poolLength, "every pool byte used");
                Expect(CalcCrc32(piece.data(), piece.size()) == newCrc, "rebuilt CRC");
                out.insert(out.end(), piece.begin(), piece.end());
                ++rebuiltBlocks;
            } else {
                throw std::runtime_error("bad kind");
            }
        }
        // Bytes after the end block would be silently dropped, so they are refused.
        Expect(pos_ == diff_.size(), "nothing behind the end block");
        return out;
    }

    // Counted for tests that expect a particular form of stream, such as one literal block.
    int literalBlocks = 0;
    int rebuiltBlocks = 0;

  private:
    static void Expect(bool ok, const char* what) {
        if (!ok) {
            throw std::runtime_error(what);
        }
    }
    static std::uint32_t Le32(const std::uint8_t* p) {
        return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
    }
    // Checks the remaining bytes before advancing, so a short stream fails with a message instead
    // of reading past the end.
    const std::uint8_t* Take(std::size_t n) {
        Expect(n <= diff_.size() - pos_, "stream ends early");
        const std::uint8_t* p = diff_.data() + pos_;
        pos_ += n;
        return p;
    }
    std::uint32_t U32() { return Le32(Take(4)); }
    std::size_t Length() {
        const std::uint32_t v = U32();
        Expect(v <= kDiffBlockLimit, "length within 2 MiB");
        return v;
    }

    const Bytes& diff_;
    const Bytes& old_;
    std::size_t pos_ = 0;
    std::size_t oldPos_ = 0;
};

// Text-like content with a lot of short repeats, the kind a naive matcher aligns wrongly.
Bytes TextLike(std::size_t count, std::uint32_t seed) {
    // Picks a word per random byte (byte mod 10), cycling through the random bytes until count is
    // reached, then cuts to exactly count bytes.
    static const char* words[] = {"alpha ", "beta ",   "gamma ", "delta\n", "value=",
                                  "0x1F; ", "return ", "{\n",    "}\n",     "    "};
    const Bytes pick = RandomBytes(count, seed);
    Bytes out;
    for (std::size_t i = 0; out.size() < count; ++i) {
        const char* w = words[pick[i % pick.size()] % 10];
        out.insert(out.end(), w, w + std::strlen(w));
    }
    out.resize(count);
    return out;
}

struct TCase {
    std::string Name;
    Bytes Old;
    Bytes New;
    // The bound is arithmetic from the format. "both empty" needs 9 bytes: a 4-byte old length, a
    // kind byte and a zero 4-byte new length. A literal block's head is 13 bytes (adding a 4-byte
    // CRC), and a kind-1 head is 21 (six fields: 4+1+4+4+4+4).
    std::size_t MaxDiff;  // what a stream that lines the files up should stay under
};

std::vector<TCase> Cases() {
    const Bytes r5 = RandomBytes(5 * kMiB + 12345, 1);
    const Bytes r7 = RandomBytes(7 * kMiB, 2);
    const Bytes small = RandomBytes(3000, 3);
    const Bytes ins = RandomBytes(1000, 4);
    const Bytes big = RandomBytes(3 * kMiB, 5);
    const Bytes text = TextLike(600 * 1024, 6);
    Bytes patched = r5;
    // From byte 1000, one byte every 102400 while inside the 5 MiB + 12345 bytes: 52 bytes change.
    for (std::size_t at = 1000; at < patched.size(); at += 100 * 1024) {
        patched[at] ^= 0x5A;  // one changed byte every 100 KiB
    }
    return {
        {"both empty", {}, {}, 9},
        {"empty old", {}, small, 3000 + 13 + 9},
        {"empty new", small, {}, 21 + 9},
        {"identical small", small, small, 100},
        {"identical over two blocks", r5, r5, 1000},
        {"shorter than a copy", Bytes(5, 'a'), Bytes(7, 'a'), 50},
        {"insert in the middle", Slice(small, 0, 1500),
         Concat({Slice(small, 0, 700), ins, Slice(small, 700, 800)}), 1200},
        {"insert near a block boundary", r5,
         Concat({Slice(r5, 0, 2 * kMiB - 10), ins,
                 Slice(r5, 2 * kMiB - 10, r5.size() - (2 * kMiB - 10))}),
         2000},
        {"delete near a block boundary", r5,
         Concat({Slice(r5, 0, 2 * kMiB - 500),
                 Slice(r5, 2 * kMiB + 500, r5.size() - (2 * kMiB + 500))}),
         1000},
        {"insert of 3 MiB shifts everything behind it", r7,
         Concat({Slice(r7, 0, kMiB), big, Slice(r7, kMiB, 6 * kMiB)}), 3 * kMiB + 5000},
        {"delete of 3 MiB shifts everything behind it", r7,
         Concat({Slice(r7, 0, kMiB), Slice(r7, 4 * kMiB, 3 * kMiB)}), 2000},
        {"prepended and appended", r5, Concat({ins, r5, small}), 4000 + 1000},
        {"truncated", r5, Slice(r5, 0, 3 * kMiB + 7), 1000},
        {"scattered byte changes", r5, patched, 53 * 40 + 300},
        {"new file far larger than old", small, Concat({small, big, small}),
         3 * kMiB + 3000 + 2000},
        {"unrelated content", RandomBytes(kMiB, 7), RandomBytes(kMiB + 1, 8), kMiB + 200},
        {"text with an edit", text,
         Concat({Slice(text, 0, 300000), test::ToBytes("a new line of text\n"),
                 Slice(text, 300100, text.size() - 300100)}),
         400},
        {"long runs of one byte", Bytes(3 * kMiB, 0),
         Concat({Bytes(kMiB, 0), ins, Bytes(2 * kMiB, 0)}), 2000},
    };
}

// Each case is checked twice. The strict reader enforces every format rule and the size bound,
// then the system's applier must give the same bytes.
TEST(DiffGenerator, RebuildsEveryCaseWithinTheFormatsRules) {
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        const Bytes diff = GenerateDifferences(c.Old, c.New);
        TStrictReader reader(diff, c.Old);
        Bytes rebuilt;
        ASSERT_NO_THROW(rebuilt = reader.Apply());
        EXPECT_TRUE(rebuilt == c.New);
        EXPECT_LE(diff.size(), c.MaxDiff);
        // And the system's own applier agrees.
        TMemoryStream diffStream(diff);
        TMemoryStream oldStream(c.Old);
        TMemoryStream newStream;
        ASSERT_NO_THROW(ApplyDifferences(diffStream, oldStream, newStream, nullptr));
        EXPECT_TRUE(newStream.Bytes() == c.New);
    }
}

// When nothing in the old file lines up, the whole new file goes out as one literal block.
TEST(DiffGenerator, SmallFilesThatDifferGoOutAsOneLiteral) {
    const Bytes old = RandomBytes(500, 9);
    const Bytes changed = RandomBytes(600, 10);
    const Bytes diff = GenerateDifferences(old, changed);
    TStrictReader reader(diff, old);
    EXPECT_TRUE(reader.Apply() == changed);
    EXPECT_EQ(reader.literalBlocks, 1);
    EXPECT_EQ(reader.rebuiltBlocks, 0);
}

TEST(DiffGenerator, CopiesLongerThanACopyEntryHoldsAreSplit) {
    // 200 KiB copied whole needs four entries of at most 65535 bytes.
    const Bytes old = RandomBytes(200 * 1024, 11);
    Bytes changed = old;
    changed.push_back(1);
    const Bytes diff = GenerateDifferences(old, changed);
    TStrictReader reader(diff, old);
    EXPECT_TRUE(reader.Apply() == changed);
    EXPECT_EQ(reader.rebuiltBlocks, 1);
    // One block of a few entries plus the appended byte stays under 100 bytes, against 200 KiB for
    // a literal.
    EXPECT_LT(diff.size(), 100u);
}

// The stream overload and the byte-vector overload must produce byte-identical output.
TEST(DiffGenerator, StreamsAndSpansGiveTheSameStream) {
    const Bytes old = RandomBytes(3 * kMiB, 12);
    const Bytes changed =
        Concat({Slice(old, 0, kMiB), RandomBytes(100, 13), Slice(old, kMiB, 2 * kMiB)});
    TMemoryStream oldStream(old);
    TMemoryStream newStream(changed);
    TMemoryStream out;
    GenerateDifferences(oldStream, newStream, out);
    EXPECT_TRUE(out.Bytes() == GenerateDifferences(old, changed));
}

}  // namespace
}  // namespace upd
