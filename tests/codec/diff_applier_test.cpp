#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "codec/aCRC32.h"
#include "codec/aDiff.h"
#include "fuzz/diff_apply_input.h"
#include "platform/exception.h"
#include "platform/memory_stream.h"
#include "tests/support/test_support.h"

namespace upd {
namespace {

using test::Bytes;

// Builds difference streams by hand, field by field, so that tests can also break them.
struct TDiffBuilder {
    Bytes Out;

    TDiffBuilder& Int32(std::int64_t v) {
        for (int i = 0; i < 4; ++i) {
            Out.push_back(static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) >> (8 * i))));
        }
        return *this;
    }
    TDiffBuilder& UInt16(std::uint16_t v) {
        Out.push_back(static_cast<std::uint8_t>(v));
        Out.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    TDiffBuilder& Byte(std::uint8_t v) {
        Out.push_back(v);
        return *this;
    }
    TDiffBuilder& Raw(const Bytes& bytes) {
        Out.insert(Out.end(), bytes.begin(), bytes.end());
        return *this;
    }
    TDiffBuilder& Literal(std::int32_t oldLength, const Bytes& bytes) {
        return Int32(oldLength)
            .Byte(0)
            .Int32(static_cast<std::int64_t>(bytes.size()))
            .Int32(CalcCrc32(bytes.data(), bytes.size()))
            .Raw(bytes);
    }
    TDiffBuilder& End(std::int32_t oldLength = 0) { return Int32(oldLength).Byte(0).Int32(0); }

    struct TCopy {
        std::uint16_t Count;
        std::int32_t Source;
        std::int32_t Dest;
    };
    // A rebuilt block over oldBlock whose NewCrc is that of expected; listPad extra bytes
    // follow the entries inside the list.
    TDiffBuilder& Rebuild(const Bytes& oldBlock, const Bytes& expected, const Bytes& pool,
                          const std::vector<TCopy>& copies, std::size_t listPad = 0) {
        Int32(static_cast<std::int64_t>(oldBlock.size())).Byte(1);
        Int32(CalcCrc32(expected.data(), expected.size()));
        Int32(CalcCrc32(oldBlock.data(), oldBlock.size()));
        Int32(static_cast<std::int64_t>(pool.size()));
        Int32(static_cast<std::int64_t>(copies.size() * 10 + listPad));
        Raw(pool);
        for (const TCopy& c : copies) {
            UInt16(c.Count).Int32(c.Source).Int32(c.Dest);
        }
        Out.insert(Out.end(), listPad, 0xEE);
        return *this;
    }
};

Bytes Text(const std::string& s) {
    return test::ToBytes(s);
}

struct TApplyResult {
    Bytes NewFile;
    std::int64_t OldPosition = 0;
    std::int64_t DiffPosition = 0;
    std::string Error;  // the message when it failed
};

TApplyResult Apply(const Bytes& diff, const Bytes& oldFile,
                   TDiffProgressEvent onProgress = nullptr) {
    TMemoryStream diffStream(diff);
    TMemoryStream oldStream(oldFile);
    TMemoryStream newStream;
    TApplyResult result;
    try {
        ApplyDifferences(diffStream, oldStream, newStream, onProgress);
    } catch (const Exception& e) {
        result.Error = e.Message();
    }
    result.NewFile = newStream.Bytes();
    result.OldPosition = oldStream.Position();
    result.DiffPosition = diffStream.Position();
    return result;
}

TEST(ApplyDifferences, BuildsTheNewFileFromEachKindOfBlock) {
    const Bytes old = Text("ABCDEFGHIJ");
    struct TCase {
        const char* Name;
        Bytes Diff;
        Bytes Expected;
        std::int64_t OldConsumed;
    };
    const std::vector<TCase> cases = {
        {"only an end block", TDiffBuilder().End().Out, {}, 0},
        {"end block drops its old bytes", TDiffBuilder().End(5).Out, {}, 5},
        {"literal block inserts", TDiffBuilder().Literal(0, Text("xy")).End(10).Out, Text("xy"),
         10},
        {"literal block replaces old bytes",
         TDiffBuilder().Literal(3, Text("xy")).Literal(0, Text("z")).End().Out, Text("xyz"), 3},
        {"whole old block copied", TDiffBuilder().Rebuild(old, old, {}, {{10, 1, 1}}).End().Out,
         old, 10},
        {"gaps from the pool, copy without a gap, unused pool tail",
         TDiffBuilder()
             .Rebuild(old, Text("12CD3GHIJAB"), Text("123unused"),
                      {{2, 3, 3}, {0, 0, 5}, {4, 7, 6}, {2, 1, 10}})
             .End()
             .Out,
         Text("12CD3GHIJAB"), 10},
        {"block that ends with pool bytes carries a final empty copy",
         TDiffBuilder()
             .Rebuild(old, Text("Jtail"), Text("tail"), {{1, 10, 1}, {0, 0, 6}})
             .End()
             .Out,
         Text("Jtail"), 10},
        {"copy list of 25 bytes holds two entries",
         TDiffBuilder().Rebuild(old, Text("AJ"), {}, {{1, 1, 1}, {1, 10, 2}}, 5).End().Out,
         Text("AJ"), 10},
        {"empty copy list gives an empty piece",
         TDiffBuilder().Rebuild(old, {}, Text("pool"), {}).Literal(0, Text("x")).End().Out,
         Text("x"), 10},
        {"several blocks follow the old file forward",
         TDiffBuilder()
             .Rebuild(Text("ABCD"), Text("DCBA"), {}, {{1, 4, 1}, {1, 3, 2}, {1, 2, 3}, {1, 1, 4}})
             .Literal(2, Text("-"))
             .Rebuild(Text("GHIJ"), Text("IJ!"), Text("!"), {{2, 3, 1}, {0, 0, 4}})
             .End()
             .Out,
         Text("DCBA-IJ!"), 10},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Bytes diff = c.Diff;
        diff.push_back(0x99);  // nothing behind the end block is read
        const TApplyResult r = Apply(diff, old);
        EXPECT_EQ(r.Error, "");
        EXPECT_EQ(r.NewFile, c.Expected);
        EXPECT_EQ(r.OldPosition, c.OldConsumed);
        EXPECT_EQ(r.DiffPosition, static_cast<std::int64_t>(c.Diff.size()));
    }
}

// A literal block or an end block may name more old bytes than the old file has left; only a
// rebuilt block needs its old block whole.
TEST(ApplyDifferences, OldFileEndingEarlyMattersOnlyToRebuiltBlocks) {
    EXPECT_EQ(Apply(TDiffBuilder().Literal(50, Text("new")).End(7).Out, Text("old")).Error, "");
    // Whatever a previous block left in the buffer, a short old block is refused, even when the
    // stream's OldCrc matches the stale bytes.
    const Bytes first = Text("ABCD");
    const TApplyResult r = Apply(TDiffBuilder()
                                     .Rebuild(first, first, {}, {{4, 1, 1}})
                                     .Rebuild(Text("ABC"), {}, {}, {})
                                     .End()
                                     .Out,
                                 Text("ABCDAB"));
    EXPECT_EQ(r.Error, "CRC Error");
    EXPECT_EQ(r.NewFile, first);
}

// Each stream starts with a literal block that replaces "ABCDEFGHIJ", so the buffers hold
// known bytes behind the valid ones: the old block of a following rebuilt block over "KLMN"
// continues with "EFGHIJ", the pool buffer with "ood". A stream that reaches into them is
// given the NewCrc of what an unchecked copy would produce, so only the bounds checks can
// refuse it.
TEST(ApplyDifferences, RefusesFailedChecksAndMalformedStreams) {
    const Bytes oldFile = Text("ABCDEFGHIJKLMN");
    const Bytes block = Text("KLMN");
    const Bytes good = Text("good");
    auto prefix = [&] { return TDiffBuilder().Literal(10, good); };
    const std::size_t afterGood = prefix().Out.size();
    auto withBadCrc = [&](TDiffBuilder b, std::size_t offset) {
        b.Out[afterGood + offset] ^= 1;
        return b.Out;
    };
    auto rebuildFields = [&](std::int64_t poolLength, std::int64_t listLength) {
        return prefix()
            .Int32(4)
            .Byte(1)
            .Int32(0)
            .Int32(CalcCrc32(block.data(), block.size()))
            .Int32(poolLength)
            .Int32(listLength)
            .Out;
    };
    auto rebuild = [&](const Bytes& expected, const Bytes& pool,
                       const std::vector<TDiffBuilder::TCopy>& copies) {
        return prefix().Rebuild(block, expected, pool, copies).End().Out;
    };
    struct TCase {
        const char* Name;
        Bytes Diff;
    };
    const std::vector<TCase> cases = {
        {"kind 2", prefix().Int32(0).Byte(2).Int32(0).Out},
        {"kind 255", prefix().Int32(0).Byte(255).Int32(0).Out},
        {"literal CRC", withBadCrc(prefix().Literal(0, Text("x")).End(), 9)},
        {"rebuilt block's NewCrc",
         withBadCrc(prefix().Rebuild(block, block, {}, {{4, 1, 1}}).End(), 5)},
        {"empty rebuilt block with a NewCrc other than 0",
         withBadCrc(prefix().Rebuild(block, {}, {}, {}).End(), 5)},
        {"OldLength below 0", prefix().End(-1).Out},
        {"OldLength above 2 MiB", prefix().End(2097153).Out},
        {"NewLength below 0", prefix().Int32(0).Byte(0).Int32(-5).Out},
        {"NewLength above 2 MiB", prefix().Int32(0).Byte(0).Int32(2097153).Int32(0).Out},
        {"PoolLength below 0", rebuildFields(-1, 0)},
        {"PoolLength above 2 MiB", rebuildFields(2097153, 0)},
        {"ListLength below 0", rebuildFields(0, -10)},
        {"ListLength above 2 MiB", rebuildFields(0, 2097160)},
        {"copy from position 0", rebuild(Text("K"), {}, {{1, 0, 1}})},
        {"copy from a negative position", rebuild(Text("K"), {}, {{1, -3, 1}})},
        {"copy past the old block's end", rebuild(Text("NE"), {}, {{2, 4, 1}})},
        {"copy starting behind the old block", rebuild(Text("F"), {}, {{1, 6, 1}})},
        {"copy far behind the old block", rebuild(Text("F"), {}, {{1, 2147483647, 1}})},
        {"gap past the pool's end", rebuild(Text("pooK"), Text("p"), {{1, 1, 4}})},
        {"DestPos below OutPos", rebuild(Text("KLK"), {}, {{2, 1, 1}, {1, 1, 2}})},
        {"DestPos of 0 for the first entry", rebuild(Text("K"), {}, {{1, 1, 0}})},
        {"DestPos far below 0", rebuild({}, {}, {{0, 1, -2147483647 - 1}})},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TApplyResult r = Apply(c.Diff, oldFile);
        EXPECT_EQ(r.Error, "CRC Error");
        EXPECT_EQ(r.NewFile, good) << "the block at fault is not written, those before it stay";
    }
}

// Copies that stay inside the old block but would grow the rebuilt block past its 2 MiB
// buffer, both by copies alone and by a gap.
TEST(ApplyDifferences, RefusesARebuiltBlockGrowingPast2MiB) {
    const Bytes old = test::RandomBytes(65535, 3);
    auto stream = [&](std::size_t copies, std::int32_t lastGap) {
        TDiffBuilder b;
        std::vector<TDiffBuilder::TCopy> list;
        std::int64_t dest = 1;
        for (std::size_t i = 0; i < copies; ++i) {
            list.push_back({65535, 1, static_cast<std::int32_t>(dest)});
            dest += 65535;
        }
        list.push_back({1, 1, static_cast<std::int32_t>(dest + lastGap)});
        // The NewCrc does not matter: the block must be refused before it is checked.
        b.Rebuild(old, {}, Bytes(static_cast<std::size_t>(lastGap), 'p'), list).End();
        return b.Out;
    };
    // 32 full copies fill exactly 2,097,120 bytes; 32 more bytes fit, 33 do not.
    EXPECT_EQ(Apply(stream(33, 0), old).Error, "CRC Error");
    EXPECT_EQ(Apply(stream(32, 32), old).Error, "CRC Error");

    // The same limits, met exactly, give a full block.
    std::vector<TDiffBuilder::TCopy> list;
    Bytes expected;
    for (std::int32_t i = 0; i < 32; ++i) {
        list.push_back({65535, 1, i * 65535 + 1});
        expected.insert(expected.end(), old.begin(), old.end());
    }
    const Bytes pool(31, 'p');
    list.push_back({1, 2, 32 * 65535 + 31 + 1});
    expected.insert(expected.end(), pool.begin(), pool.end());
    expected.push_back(old[1]);
    ASSERT_EQ(expected.size(), 2097152u);
    const TApplyResult r = Apply(TDiffBuilder().Rebuild(old, expected, pool, list).End().Out, old);
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(r.NewFile, expected);
}

TEST(ApplyDifferences, WrongOldCrcFailsBeforePoolAndListAreRead) {
    const Bytes old = Text("ABCDEFGHIJ");
    TDiffBuilder b;
    b.Rebuild(old, old, Text("pool"), {{10, 1, 1}}).End();
    b.Out[9] ^= 0x80;  // OldCrc
    const TApplyResult r = Apply(b.Out, old);
    EXPECT_EQ(r.Error, "CRC Error");
    EXPECT_EQ(r.DiffPosition, 13);
    EXPECT_TRUE(r.NewFile.empty());
}

// Every cut of a valid stream before the end of its end block is refused: the stream ends
// inside a field, a pool, a list or the new bytes of a literal block.
TEST(ApplyDifferences, RefusesEveryTruncatedStream) {
    const Bytes old = Text("ABCDEFGHIJ");
    const Bytes diff = TDiffBuilder()
                           .Literal(2, Text("lit"))
                           .Rebuild(Text("CDEFGHIJ"), Text("xDEF"), Text("x"), {{3, 2, 2}}, 3)
                           .End()
                           .Out;
    ASSERT_EQ(Apply(diff, old).NewFile, Text("litxDEF"));
    for (std::size_t cut = 0; cut < diff.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(Apply(Bytes(diff.begin(), diff.begin() + cut), old).Error, "CRC Error");
    }
}

std::vector<std::pair<std::int32_t, std::int32_t>> progressCalls;
void RecordProgress(std::int32_t current, std::int32_t total) {
    progressCalls.emplace_back(current, total);
}

// An old file of the given size that reads as zeros without holding them.
class TZeroStream final : public TStream {
  public:
    explicit TZeroStream(std::int64_t size) : size_(size) {}
    std::size_t Read(void* buffer, std::size_t count) override {
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(count), size_ - position_));
        std::memset(buffer, 0, n);
        position_ += static_cast<std::int64_t>(n);
        return n;
    }
    void Write(const void*, std::size_t) override { throw EWriteError(); }
    std::int64_t Size() const override { return size_; }
    std::int64_t Position() const override { return position_; }
    void SetPosition(std::int64_t position) override { position_ = position; }

  private:
    std::int64_t size_;
    std::int64_t position_ = 0;
};

TEST(ApplyDifferences, ReportsProgressAtEvery16thEntry) {
    const Bytes zeros(1000, 0);
    std::vector<TDiffBuilder::TCopy> copies;
    for (std::int32_t i = 0; i < 33; ++i) {
        copies.push_back({1, i + 1, i + 1});
    }
    const Bytes diff = TDiffBuilder()
                           .Rebuild(zeros, Bytes(33, 0), {}, copies)
                           .Rebuild(zeros, Bytes(16, 0), {}, {copies.begin(), copies.begin() + 16})
                           .Literal(0, Text("no progress from literal blocks"))
                           .End()
                           .Out;
    using TCalls = std::vector<std::pair<std::int32_t, std::int32_t>>;
    struct TCase {
        std::int64_t OldSize;
        TCalls Expected;
    };
    const std::vector<TCase> cases = {
        {1000 * 2, {{0, 33}, {16, 33}, {32, 33}, {0, 16}}},
        {4194305, {{0, 33}, {16, 33}, {32, 33}, {0, 16}}},
        {4194306, {{1000, 4194306}, {1000, 4194306}, {1000, 4194306}, {2000, 4194306}}},
        // Above 2 GiB both are halved until the size fits in 32 bits.
        {(std::int64_t{3} << 31) + 1000,
         {{250, 1610612986}, {250, 1610612986}, {250, 1610612986}, {500, 1610612986}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.OldSize);
        TMemoryStream diffStream(diff);
        TZeroStream oldStream(c.OldSize);
        TMemoryStream newStream;
        progressCalls.clear();
        ApplyDifferences(diffStream, oldStream, newStream, RecordProgress);
        EXPECT_EQ(progressCalls, c.Expected);
    }
    TMemoryStream diffStream(diff);
    TZeroStream oldStream(2000);
    TMemoryStream newStream;
    ApplyDifferences(diffStream, oldStream, newStream, nullptr);
    EXPECT_EQ(newStream.Size(), 49 + 31);
}

// A stream that fails its reads or writes on demand.
class TFailingStream final : public TStream {
  public:
    TFailingStream(Bytes bytes, bool failReads, bool failWrites)
        : inner_(std::move(bytes)), failReads_(failReads), failWrites_(failWrites) {}
    std::size_t Read(void* buffer, std::size_t count) override {
        if (failReads_) {
            throw EReadError();
        }
        return inner_.Read(buffer, count);
    }
    void Write(const void* buffer, std::size_t count) override {
        if (failWrites_) {
            throw EWriteError();
        }
        inner_.Write(buffer, count);
    }
    std::int64_t Size() const override { return inner_.Size(); }
    std::int64_t Position() const override { return inner_.Position(); }
    void SetPosition(std::int64_t position) override { inner_.SetPosition(position); }

  private:
    TMemoryStream inner_;
    bool failReads_;
    bool failWrites_;
};

// Errors of the streams reach the caller as they were raised; the buffers are given back
// (the sanitizer build checks for leaks).
TEST(ApplyDifferences, PassesStreamErrorsOnUnchanged) {
    const Bytes old = Text("ABCD");
    const Bytes diff = TDiffBuilder().Rebuild(old, old, {}, {{4, 1, 1}}).End().Out;
    {
        TFailingStream diffStream(diff, true, false);
        TMemoryStream oldStream(old), newStream;
        EXPECT_THROW(ApplyDifferences(diffStream, oldStream, newStream, nullptr), EReadError);
    }
    {
        TMemoryStream diffStream(diff), newStream;
        TFailingStream oldStream(old, true, false);
        EXPECT_THROW(ApplyDifferences(diffStream, oldStream, newStream, nullptr), EReadError);
    }
    {
        TMemoryStream diffStream(diff), oldStream(old);
        TFailingStream newStream({}, false, true);
        EXPECT_THROW(ApplyDifferences(diffStream, oldStream, newStream, nullptr), EWriteError);
    }
}

// Inputs that once broke the fuzz target; each must end normally or with "CRC Error".
TEST(ApplyDifferences, ReplaysFuzzRegressions) {
    const std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / ".." / ".." /
                                      "fuzz" / "regressions" / "diff_apply_fuzz";
    if (!std::filesystem::is_directory(dir)) {
        GTEST_SKIP() << "no regressions kept";
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        const Bytes bytes = test::ReadFile(entry.path().string());
        const fuzz::TDiffApplyInput input = fuzz::SplitDiffApplyInput(bytes.data(), bytes.size());
        const TApplyResult r = Apply(input.Diff, input.OldFile);
        EXPECT_TRUE(r.Error.empty() || r.Error == "CRC Error") << r.Error;
    }
}

}  // namespace
}  // namespace upd
