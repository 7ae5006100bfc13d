#include "builder/diff_generator.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "codec/aCRC32.h"
#include "platform/exception.h"
#include "platform/memory_stream.h"

namespace upd {
namespace {

constexpr std::size_t kBlock = kDiffBlockLimit;
// How far ahead of the current piece the new file is searched for the content of the current
// and the next old block: enough to see an insertion of a few MiB and still find where the
// current block's content lies.
constexpr std::size_t kNewWindow = 3 * kBlock;
// Once this much of the next block's content has been seen behind the current block's last
// match, the boundary between the two is settled and the search stops early.
constexpr std::size_t kSettled = 256 * 1024;
// A copy entry costs 10 bytes; shorter copies do not pay against pool bytes.
constexpr std::size_t kMinCopy = 24;
constexpr std::size_t kMinContinue = 16;
constexpr std::size_t kMinShortCopy = 12;
constexpr std::size_t kSeed = 8;
constexpr std::size_t kLongSeed = 32;
constexpr int kMaxLongChain = 8;
constexpr int kHashBits = 21;
constexpr std::size_t kMaxSkip = 15;
constexpr int kMaxChain = 24;
constexpr std::size_t kMaxCopyCount = 65535;
constexpr std::size_t kCopyEntrySize = 10;

std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
    std::size_t n = 0;
    while (limit - n >= 8) {
        const std::uint64_t x = Load64(a + n) ^ Load64(b + n);
        if (x != 0) {
            if constexpr (std::endian::native == std::endian::little) {
                return n + static_cast<std::size_t>(std::countr_zero(x)) / 8;
            } else {
                return n + static_cast<std::size_t>(std::countl_zero(x)) / 8;
            }
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) {
        ++n;
    }
    return n;
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

// A read-only stream over bytes the caller keeps alive.
class TSpanStream final : public TStream {
  public:
    explicit TSpanStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Read(void* buffer, std::size_t count) override {
        const std::size_t n = std::min(count, bytes_.size() - position_);
        if (n == 0) {
            return 0;
        }
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return n;
    }
    void Write(const void*, std::size_t) override { throw EWriteError(); }
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::int64_t Position() const override { return static_cast<std::int64_t>(position_); }
    void SetPosition(std::int64_t position) override {
        position_ =
            std::min(static_cast<std::size_t>(std::max<std::int64_t>(position, 0)), bytes_.size());
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// The front of a stream that is read forward: makes a number of bytes available, then drops
// those that are done with.
class TForwardBuffer {
  public:
    explicit TForwardBuffer(TStream& stream) : stream_(stream) {}

    // Makes at least count bytes available unless the stream ends first; gives how many are.
    std::size_t Fill(std::size_t count) {
        if (Available() >= count || end_) {
            return Available();
        }
        const std::size_t have = Available();
        if (start_ > 0) {
            std::memmove(bytes_.data(), bytes_.data() + start_, have);
            start_ = 0;
        }
        // Grown a chunk at a time, so that a small file costs no large buffer.
        std::size_t filled = have;
        while (filled < count) {
            const std::size_t chunk =
                std::min(count - filled, std::max<std::size_t>(filled, 65536));
            bytes_.resize(filled + chunk);
            const std::size_t got = stream_.Read(bytes_.data() + filled, chunk);
            if (got == 0) {
                end_ = true;
                break;
            }
            filled += got;
        }
        bytes_.resize(filled);
        return filled;
    }
    const std::uint8_t* Data() const { return bytes_.data() + start_; }
    std::size_t Available() const { return bytes_.size() - start_; }
    // True once the stream's end has been reached: everything left is available.
    bool Ended() const { return end_; }
    void Drop(std::size_t count) { start_ += std::min(count, Available()); }

  private:
    TStream& stream_;
    std::vector<std::uint8_t> bytes_;
    std::size_t start_ = 0;
    bool end_ = false;
};

struct TMatch {
    std::size_t NewPos = 0;  // in the target
    std::size_t RefPos = 0;  // in the reference
    std::size_t Length = 0;
};

// Hash chains over every position of a reference (one or two old blocks), for short seeds
// (found near any change) and long ones (which pick the right place in repetitive data, where a
// short seed occurs too often to walk all its places). Chains run from low positions to high,
// so that of equal matches the one in the current block wins.
class TReferenceIndex {
  public:
    void Build(const std::uint8_t* ref, std::size_t size) {
        ref_ = ref;
        size_ = size;
        // About one position per bucket: small files do not pay for a large table.
        const int bits = std::clamp(static_cast<int>(std::bit_width(size)), 10, kHashBits);
        shift_ = 64 - bits;
        BuildChains(shortHead_, shortChain_, kSeed,
                    [this](const std::uint8_t* p) { return ShortHash(p); });
        BuildChains(longHead_, longChain_, kLongSeed,
                    [this](const std::uint8_t* p) { return LongHash(p); });
    }

    // The longest match of target[pos, end) against ref[0, refLimit), from the hashed
    // candidates and the diagonal of the previous copy, extended backward no earlier than floor.
    TMatch Find(const std::uint8_t* target, std::size_t pos, std::size_t end, std::size_t floor,
                std::size_t refLimit, std::ptrdiff_t diagonal, bool hasDiagonal) const {
        TMatch best;
        auto consider = [&](std::size_t r) {
            if (r >= refLimit) {
                return;
            }
            const std::size_t forward =
                CommonLength(target + pos, ref_ + r, std::min(end - pos, refLimit - r));
            if (forward == 0) {
                return;
            }
            std::size_t back = 0;
            while (back < pos - floor && back < r && target[pos - back - 1] == ref_[r - back - 1]) {
                ++back;
            }
            if (forward + back > best.Length) {
                best = {pos - back, r - back, forward + back};
            }
        };
        if (hasDiagonal) {
            const std::ptrdiff_t r = static_cast<std::ptrdiff_t>(pos) + diagonal;
            if (r >= 0) {
                consider(static_cast<std::size_t>(r));
            }
        }
        if (end - pos >= kLongSeed && size_ >= kLongSeed) {
            Walk(longHead_, longChain_, LongHash(target + pos), kMaxLongChain, consider);
        }
        if (best.Length < kLongSeed && end - pos >= kSeed && size_ >= kSeed) {
            Walk(shortHead_, shortChain_, ShortHash(target + pos), kMaxChain, consider);
        }
        return best;
    }

  private:
    std::size_t ShortHash(const std::uint8_t* p) const {
        return static_cast<std::size_t>((Load64(p) * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    std::size_t LongHash(const std::uint8_t* p) const {
        const std::uint64_t h =
            Load64(p) * 0x9E3779B97F4A7C15ull ^ Load64(p + 8) * 0xC2B2AE3D27D4EB4Full ^
            Load64(p + 16) * 0x165667B19E3779F9ull ^ Load64(p + 24) * 0x27D4EB2F165667C5ull;
        return static_cast<std::size_t>((h ^ (h >> 29)) * 0x9E3779B97F4A7C15ull >> shift_);
    }

    template <typename Hash>
    void BuildChains(std::vector<std::int32_t>& head, std::vector<std::int32_t>& chain,
                     std::size_t seed, Hash hash) {
        head.assign(std::size_t{1} << (64 - shift_), -1);
        chain.resize(size_);
        if (size_ < seed) {
            return;
        }
        for (std::size_t i = size_ - seed + 1; i-- > 0;) {
            const std::size_t h = hash(ref_ + i);
            chain[i] = head[h];
            head[h] = static_cast<std::int32_t>(i);
        }
    }

    template <typename Consider>
    void Walk(const std::vector<std::int32_t>& head, const std::vector<std::int32_t>& chain,
              std::size_t h, int limit, Consider& consider) const {
        int steps = 0;
        for (std::int32_t c = head[h]; c >= 0 && steps < limit;
             c = chain[static_cast<std::size_t>(c)], ++steps) {
            consider(static_cast<std::size_t>(c));
        }
    }

    const std::uint8_t* ref_ = nullptr;
    std::size_t size_ = 0;
    int shift_ = 64 - 10;
    std::vector<std::int32_t> shortHead_;
    std::vector<std::int32_t> shortChain_;
    std::vector<std::int32_t> longHead_;
    std::vector<std::int32_t> longChain_;
};

// Whether copying these bytes beats sending them in the pool. A copy entry costs 10 bytes
// before packing; pool bytes cost about one byte each when they are varied (tables, packed
// data) but far less when they repeat themselves (code, text), since the payload is packed.
// So a short copy pays only over varied bytes, and a copy that continues the previous one's
// diagonal pays sooner, its entry packing better.
bool CopyPays(const std::uint8_t* bytes, std::size_t length, bool sameDiagonal) {
    if (length >= kMinCopy) {
        return true;
    }
    if (length < kMinShortCopy) {
        return false;
    }
    if (sameDiagonal && length >= kMinContinue) {
        return true;
    }
    std::uint32_t seen[8] = {};
    std::size_t distinct = 0;
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t& word = seen[bytes[i] >> 5];
        const std::uint32_t bit = std::uint32_t{1} << (bytes[i] & 31);
        distinct += (word & bit) == 0;
        word |= bit;
    }
    return distinct * 4 >= length * 3;
}

// Greedy copies of target[0, size) from ref[0, refLimit). keepGoing(pos) may end the scan
// early; it is asked after each copy.
template <typename KeepGoing>
std::vector<TMatch> FindCopies(const TReferenceIndex& index, std::size_t refLimit,
                               const std::uint8_t* target, std::size_t size, KeepGoing keepGoing) {
    std::vector<TMatch> copies;
    std::size_t pos = 0;
    std::size_t uncovered = 0;
    std::ptrdiff_t diagonal = 0;
    bool hasDiagonal = false;
    std::size_t misses = 0;
    while (pos < size) {
        const TMatch m = index.Find(target, pos, size, uncovered, refLimit, diagonal, hasDiagonal);
        const bool sameDiagonal = hasDiagonal && static_cast<std::ptrdiff_t>(m.RefPos) -
                                                         static_cast<std::ptrdiff_t>(m.NewPos) ==
                                                     diagonal;
        if (!CopyPays(target + m.NewPos, m.Length, sameDiagonal)) {
            // Through content the old data lacks, look less often: a copy found later still
            // reaches back over the skipped bytes.
            pos += 1 + std::min<std::size_t>(misses++ >> 5, kMaxSkip);
            continue;
        }
        misses = 0;
        copies.push_back(m);
        pos = m.NewPos + m.Length;
        uncovered = pos;
        diagonal = static_cast<std::ptrdiff_t>(m.RefPos) - static_cast<std::ptrdiff_t>(m.NewPos);
        hasDiagonal = true;
        if (!keepGoing(pos, copies.back())) {
            break;
        }
    }
    return copies;
}

// Writes the blocks of the stream.
class TBlockWriter {
  public:
    explicit TBlockWriter(TStream& out) : out_(out) {}

    void Literal(std::size_t oldLength, const std::uint8_t* bytes, std::size_t count) {
        std::uint8_t head[13];
        PutLe32(head, static_cast<std::uint32_t>(oldLength));
        head[4] = 0;
        PutLe32(head + 5, static_cast<std::uint32_t>(count));
        PutLe32(head + 9, CalcCrc32(bytes, count));
        out_.Write(head, sizeof head);
        out_.Write(bytes, count);
    }

    // New bytes that take no old bytes, in blocks the format allows.
    void Insert(const std::uint8_t* bytes, std::size_t count) {
        while (count > 0) {
            const std::size_t n = std::min(count, kBlock);
            Literal(0, bytes, n);
            bytes += n;
            count -= n;
        }
    }

    // The piece of the new file for one old block: rebuilt from the block where that is
    // smaller than sending it whole.
    void Piece(const TReferenceIndex& index, const std::uint8_t* oldBlock, std::size_t oldLength,
               const std::uint8_t* piece, std::size_t size) {
        const std::vector<TMatch> copies = FindCopies(
            index, oldLength, piece, size, [](std::size_t, const TMatch&) { return true; });
        pool_.clear();
        list_.clear();
        std::size_t outPos = 0;
        auto addEntry = [&](std::size_t count, std::size_t source, std::size_t dest) {
            std::uint8_t e[kCopyEntrySize];
            e[0] = static_cast<std::uint8_t>(count);
            e[1] = static_cast<std::uint8_t>(count >> 8);
            PutLe32(e + 2, static_cast<std::uint32_t>(source + 1));
            PutLe32(e + 6, static_cast<std::uint32_t>(dest + 1));
            list_.insert(list_.end(), e, e + kCopyEntrySize);
        };
        for (const TMatch& m : copies) {
            pool_.insert(pool_.end(), piece + outPos, piece + m.NewPos);
            for (std::size_t done = 0; done < m.Length;) {
                const std::size_t n = std::min(m.Length - done, kMaxCopyCount);
                addEntry(n, m.RefPos + done, m.NewPos + done);
                done += n;
            }
            outPos = m.NewPos + m.Length;
        }
        if (outPos < size) {
            // Pool bytes behind the last copy need an entry of their own to be used.
            pool_.insert(pool_.end(), piece + outPos, piece + size);
            addEntry(0, 0, size);
        }
        const std::size_t rebuiltCost = 21 + pool_.size() + list_.size();
        const std::size_t literalCost = 13 + size;
        if (size > 0 && (literalCost <= rebuiltCost || list_.size() > kBlock)) {
            Literal(oldLength, piece, size);
            return;
        }
        // An empty piece must be a rebuilt block: a literal block of 0 bytes is the end block.
        std::uint8_t head[21];
        PutLe32(head, static_cast<std::uint32_t>(oldLength));
        head[4] = 1;
        PutLe32(head + 5, CalcCrc32(piece, size));
        PutLe32(head + 9, CalcCrc32(oldBlock, oldLength));
        PutLe32(head + 13, static_cast<std::uint32_t>(pool_.size()));
        PutLe32(head + 17, static_cast<std::uint32_t>(list_.size()));
        out_.Write(head, sizeof head);
        if (!pool_.empty()) {
            out_.Write(pool_.data(), pool_.size());
        }
        if (!list_.empty()) {
            out_.Write(list_.data(), list_.size());
        }
    }

    void End() {
        std::uint8_t end[9] = {};
        out_.Write(end, sizeof end);
    }

  private:
    TStream& out_;
    std::vector<std::uint8_t> pool_;
    std::vector<std::uint8_t> list_;
};

struct TSegment {
    std::size_t NewPos;
    std::size_t RefPos;
    std::size_t Length;
    bool NextBlock;  // content of the next old block rather than the current one
};

// One step of the stream: new bytes inserted without old bytes, then the piece of new bytes
// [PieceStart, PieceEnd) for the first OldUsed bytes of the old data (no piece when 0).
struct TStep {
    std::size_t Insert = 0;
    std::size_t PieceStart = 0;
    std::size_t PieceEnd = 0;
    std::size_t OldUsed = 0;
};

// Plans the next step from the window of new bytes not yet written and the old bytes not yet
// used (the current block and the next). The piece of the current block ends at the point
// that keeps the most matched bytes of the current block before it and of the next block
// behind it. When that content is spread over more new bytes than one piece holds, the old
// block is cut short at what the first piece can use, or, when the first piece would use
// little, the bytes in front are sent as an insertion and the block is tried again.
TStep PlanStep(const TReferenceIndex& index, std::size_t currentSize, std::size_t refSize,
               const std::uint8_t* window, std::size_t windowSize, bool lastBlock,
               bool windowIsRest) {
    if (lastBlock && windowIsRest && windowSize <= kBlock) {
        return {0, 0, windowSize, currentSize};
    }
    std::vector<TSegment> segments;
    std::size_t nextSinceCurrent = 0;
    FindCopies(index, refSize, window, windowSize, [&](std::size_t pos, const TMatch& m) {
        // A copy that runs across the end of the current block counts for both sides.
        if (m.RefPos < currentSize) {
            const std::size_t inCurrent = std::min(m.Length, currentSize - m.RefPos);
            segments.push_back({m.NewPos, m.RefPos, inCurrent, false});
            nextSinceCurrent = 0;
            if (inCurrent < m.Length) {
                segments.push_back({m.NewPos + inCurrent, currentSize, m.Length - inCurrent, true});
                nextSinceCurrent = m.Length - inCurrent;
            }
        } else {
            segments.push_back({m.NewPos, m.RefPos, m.Length, true});
            nextSinceCurrent += m.Length;
        }
        return pos < kBlock || nextSinceCurrent < kSettled;
    });

    long long run = 0;
    long long best = 0;
    std::size_t bestEnd = 0;
    std::size_t currentTotal = 0;
    for (const TSegment& s : segments) {
        if (s.NextBlock) {
            run -= static_cast<long long>(s.Length);
            continue;
        }
        currentTotal += s.Length;
        run += static_cast<long long>(s.Length);
        if (run > best) {
            best = run;
            bestEnd = s.NewPos + s.Length;
        }
    }
    if (bestEnd <= kBlock) {
        return {0, 0, bestEnd, currentSize};
    }
    // The first piece: up to the end of the last copy from the current block that fits.
    std::size_t pieceEnd = 0;
    std::size_t oldUsed = 0;
    std::size_t used = 0;
    for (const TSegment& s : segments) {
        if (s.NextBlock || s.NewPos >= kBlock) {
            continue;
        }
        const std::size_t length = std::min(s.Length, kBlock - s.NewPos);
        pieceEnd = s.NewPos + length;
        oldUsed = std::max(oldUsed, s.RefPos + length);
        used += length;
    }
    if (used > 0 && (used >= currentTotal / 4 || used >= kSettled)) {
        return {0, 0, pieceEnd, oldUsed};
    }
    return {std::min(kBlock, bestEnd - kBlock), 0, 0, 0};
}

}  // namespace

void GenerateDifferences(TStream& oldFile, TStream& newFile, TStream& out) {
    TForwardBuffer oldBuffer(oldFile);
    TForwardBuffer newBuffer(newFile);
    TReferenceIndex index;
    TBlockWriter writer(out);
    for (;;) {
        const std::size_t refSize = std::min(oldBuffer.Fill(2 * kBlock), 2 * kBlock);
        if (refSize == 0) {
            break;
        }
        const std::size_t currentSize = std::min(refSize, kBlock);
        const std::size_t windowSize = std::min(newBuffer.Fill(kNewWindow), kNewWindow);
        index.Build(oldBuffer.Data(), refSize);
        const TStep step = PlanStep(index, currentSize, refSize, newBuffer.Data(), windowSize,
                                    refSize == currentSize, newBuffer.Ended());
        writer.Insert(newBuffer.Data(), step.Insert);
        newBuffer.Drop(step.Insert);
        if (step.OldUsed == 0) {
            continue;
        }
        writer.Piece(index, oldBuffer.Data(), step.OldUsed, newBuffer.Data() + step.PieceStart,
                     step.PieceEnd - step.PieceStart);
        newBuffer.Drop(step.PieceEnd);
        oldBuffer.Drop(step.OldUsed);
    }
    for (std::size_t n; (n = std::min(newBuffer.Fill(kBlock), kBlock)) > 0;) {
        writer.Insert(newBuffer.Data(), n);
        newBuffer.Drop(n);
    }
    writer.End();
}

std::vector<std::uint8_t> GenerateDifferences(std::span<const std::uint8_t> oldContent,
                                              std::span<const std::uint8_t> newContent) {
    TSpanStream oldFile(oldContent);
    TSpanStream newFile(newContent);
    TMemoryStream out;
    GenerateDifferences(oldFile, newFile, out);
    return out.Bytes();
}

}  // namespace upd
