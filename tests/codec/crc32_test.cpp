/*
 * Checks the CRC-32 table and the standard check value. The fast and portable paths must match a
 * byte-wise loop for many lengths and alignments, and running values must continue across pieces.
 * A stream's CRC is taken from its current position in chunks, with the position restored even
 * when a read fails. File fingerprints are checked for empty files, ordinary files, files already
 * held open, and a sparse 5,000,000,000-byte file.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "codec/aCRC32.h"
#include "platform/exception.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/memory_stream.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

TEST(Crc32, TableAndCheckValue) {
    EXPECT_EQ(Crc32Table[0], 0u);
    EXPECT_EQ(Crc32Table[1], 0x77073096u);
    EXPECT_EQ(Crc32Table[255], 0x2D02EF8Du);
    // 0xCBF43926 is the standard check value for '123456789'. The CRC of nothing is 0 because the
    // start value 0xFFFFFFFF is inverted back. Continuing over zero bytes returns the running
    // value unchanged.
    EXPECT_EQ(CalcCrc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CalcCrc32("", 0), 0u);
    EXPECT_EQ(ContinueCrc32("x", 0x12345678u, 0), 0x12345678u);
}

// The fast path must agree with the byte-wise definition for every length and alignment,
// around each of its thresholds (16, 64 bytes) and for long buffers.
TEST(Crc32, FastPathMatchesByteWiseLoop) {
    const test::Bytes data = test::RandomBytes(70000, 7);
    // The reference does one table lookup per byte on a running value that it neither presets nor
    // inverts.
    auto byteWise = [](const std::uint8_t* p, std::uint32_t crc, std::size_t n) {
        while (n-- > 0) {
            crc = (crc >> 8) ^ Crc32Table[(crc ^ *p++) & 0xFF];
        }
        return crc;
    };
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t n :
             {0, 1, 7, 8, 15, 16, 17, 63, 64, 65, 127, 128, 129, 200, 1000, 4099, 65536, 69000}) {
            // The seed differs for each case, so a path that ignored its seed would be caught.
            const std::uint32_t seed = 0xFFFFFFFFu ^ static_cast<std::uint32_t>(n * 31 + offset);
            ASSERT_EQ(ContinueCrc32(data.data() + offset, seed, n),
                      byteWise(data.data() + offset, seed, n))
                << Crc32Implementation() << " offset " << offset << " length " << n;
            ASSERT_EQ(ContinueCrc32Portable(data.data() + offset, seed, n),
                      byteWise(data.data() + offset, seed, n));
        }
    }
}

TEST(Crc32, ContinuedOverPiecesEqualsOneCall) {
    const test::Bytes data = test::RandomBytes(10000, 3);
    const std::uint32_t whole = CalcCrc32(data.data(), data.size());
    for (std::size_t cut : {0, 1, 63, 5000, 9999, 10000}) {
        // ContinueCrc32 works on the raw running value, and only the final inversion makes it
        // equal to CalcCrc32. Cuts at 0 and 10000 leave one of the two pieces empty.
        std::uint32_t r = ContinueCrc32(data.data(), 0xFFFFFFFFu, cut);
        r = ContinueCrc32(data.data() + cut, r, data.size() - cut);
        EXPECT_EQ(~r, whole) << cut;
    }
}

TEST(Crc32, StreamRestCoversFromPositionAndRestoresIt) {
    TMemoryStream s(test::RandomBytes(1000, 5));
    s.SetPosition(400);
    EXPECT_EQ(CrcOfStreamRest(s), CalcCrc32(s.Data() + 400, 600));
    // The position is restored, and at the end of the stream the CRC of nothing, 0, comes back.
    EXPECT_EQ(s.Position(), 400);
    s.SetPosition(1000);
    EXPECT_EQ(CrcOfStreamRest(s), 0u);
    EXPECT_EQ(s.Position(), 1000);
}

// Counts the reads so that the chunking around 65520 bytes shows.
class CountingStream final : public TStream {
  public:
    // failOnRead counts reads from 1. With 0 no read ever throws, because the count is at least 1
    // when it is compared.
    explicit CountingStream(test::Bytes bytes, int failOnRead = 0)
        : inner_(std::move(bytes)), failOnRead_(failOnRead) {}
    std::size_t Read(void* b, std::size_t n) override {
        // Requested sizes are logged before a possible throw; returned sizes are logged only for
        // reads that completed.
        sizes.push_back(n);
        if (static_cast<int>(sizes.size()) == failOnRead_) {
            throw EReadError();
        }
        const std::size_t got = inner_.Read(b, n);
        results.push_back(got);
        return got;
    }
    void Write(const void* b, std::size_t n) override { inner_.Write(b, n); }
    std::int64_t Size() const override { return inner_.Size(); }
    std::int64_t Position() const override { return inner_.Position(); }
    void SetPosition(std::int64_t p) override { inner_.SetPosition(p); }
    std::vector<std::size_t> sizes, results;

  private:
    TMemoryStream inner_;
    int failOnRead_;
};

TEST(Crc32, StreamRestReadsInChunksOf65520) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> reads;
    };
    // Reading stops only on a read that returns 0. So 65520 bytes take one full read and one empty
    // read, 65521 bytes take reads of 65520, 1 and 0, and an empty stream takes a single empty
    // read.
    for (const Case& c : {Case{65520, {65520, 0}}, Case{65521, {65520, 1, 0}}, Case{0, {0}}}) {
        const test::Bytes data = test::RandomBytes(c.size, 9);
        CountingStream s(data);
        EXPECT_EQ(CrcOfStreamRest(s), CalcCrc32(data.data(), data.size()));
        EXPECT_EQ(s.results, c.reads) << c.size;
    }
}

TEST(Crc32, StreamRestRestoresPositionWhenTheStreamFails) {
    // The second read throws, and the position set before the call must still come back.
    CountingStream s(test::RandomBytes(200000, 1), 2);
    s.SetPosition(17);
    EXPECT_THROW(CrcOfStreamRest(s), EReadError);
    EXPECT_EQ(s.Position(), 17);
}

TEST(Fingerprint, OfFilesAndDates) {
    test::TempDir dir;
    test::WriteFile(dir / "empty", test::Bytes{});
    TFileFingerprint f{1, 2, 3};
    // The empty file overwrites the {1, 2, 3} passed in with all zeros.
    GetFileFingerprint(dir / "empty", f);
    EXPECT_EQ(f, (TFileFingerprint{0, 0, 0}));

    const test::Bytes data = test::RandomBytes(65521, 2);
    test::WriteFile(dir / "a", data);
    test::WriteFile(dir / "b", data);
    // The time half of this DOS date-time is zero, so the two-second resolution loses nothing and
    // the value reads back exactly.
    ASSERT_TRUE(FileSetDate(dir / "b", (30u << 9 | 1u << 5 | 1u) << 16));
    TFileFingerprint fa, fb;
    std::int32_t date = 0;
    GetFileFingerprint(dir / "a", fa);
    GetFileFingerprint(dir / "b", fb, &date);
    // Fingerprints cover content only, so the same bytes with different dates compare equal.
    EXPECT_EQ(fa, fb);  // dates do not count
    EXPECT_EQ(fa.Crc, CalcCrc32(data.data(), data.size()));
    EXPECT_EQ(fa.SizeLow, 65521u);
    EXPECT_EQ(static_cast<std::uint32_t>(date), (30u << 9 | 1u << 5 | 1u) << 16);
}

TEST(Fingerprint, MissingOrHeldFileFailsAndLeavesTheFingerprint) {
    test::TempDir dir;
    TFileFingerprint f{1, 2, 3};
    try {
        GetFileFingerprint(dir / "missing", f);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + dir / "missing");
    }
    test::WriteFile(dir / "held", "x");
    // While this read stream is open, fingerprinting must fail to open the file and must leave the
    // fingerprint passed in as it was.
    auto holder = TFileStream::OpenRead(dir / "held");
    EXPECT_THROW(GetFileFingerprint(dir / "held", f), EFOpenError);
    EXPECT_EQ(f, (TFileFingerprint{1, 2, 3}));
}

TEST(Fingerprint, FiveBillionByteSparseFile) {
    test::TempDir dir;
    const std::string name = dir / "big";
    const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 5000000000LL), 0);
    ::close(fd);
    TFileFingerprint f;
    GetFileFingerprint(name, f);
    // 5,000,000,000 = 1 × 2^32 + 705,032,704, which is split across the high and low size fields.
    EXPECT_EQ(f.SizeHigh, 1u);
    EXPECT_EQ(f.SizeLow, 705032704u);
    // The CRC of zero bytes carried across the 4 GiB boundary, computed the slow way in pieces.
    std::vector<std::uint8_t> zeros(1 << 20, 0);
    std::uint32_t r = 0xFFFFFFFFu;
    // The reference CRC is fed in 1 MiB pieces of zeros, the content the sparse file reads as.
    for (std::uint64_t left = 5000000000ULL; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        r = ContinueCrc32(zeros.data(), r, n);
        left -= n;
    }
    EXPECT_EQ(f.Crc, ~r);
}

}  // namespace
}  // namespace upd
