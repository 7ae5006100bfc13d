// The block loop of the difference applier. Every length and position taken from the stream is
// checked against its buffer before use, by subtraction in 64 bits, so a malformed stream is
// refused with "CRC Error" and nothing is read or written outside the four buffers.

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "codec/aCRC32.h"
#include "codec/aDiff.h"
#include "platform/exception.h"

namespace upd {
namespace {

constexpr std::int64_t kBufferSize = 2097152;  // each buffer, and the format's length limit
constexpr std::int64_t kEntrySize = 10;
constexpr std::uint8_t dbLiteral = 0;
constexpr std::uint8_t dbRebuild = 1;

[[noreturn]] void CrcError() {
    throw Exception("CRC Error");
}

std::uint16_t LoadLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::int32_t LoadLe32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) |
                                     (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24));
}

// Reads until count bytes are in or the stream ends; gives the number read. Errors of the
// stream itself pass through.
std::int64_t ReadUpTo(TStream& stream, std::uint8_t* buffer, std::int64_t count) {
    std::int64_t done = 0;
    while (done < count) {
        const std::size_t got = stream.Read(buffer + done, static_cast<std::size_t>(count - done));
        if (got == 0) {
            break;
        }
        done += static_cast<std::int64_t>(got);
    }
    return done;
}

// The difference stream must hold every byte it announces: one that ends early is refused.
void ReadDiff(TStream& diff, std::uint8_t* buffer, std::int64_t count) {
    if (ReadUpTo(diff, buffer, count) != count) {
        CrcError();
    }
}

std::int32_t ReadInt32(TStream& diff) {
    std::uint8_t bytes[4];
    ReadDiff(diff, bytes, 4);
    return LoadLe32(bytes);
}

std::uint32_t ReadUInt32(TStream& diff) {
    return static_cast<std::uint32_t>(ReadInt32(diff));
}

// A length field of the stream: 0 to 2,097,152.
std::int64_t ReadLength(TStream& diff) {
    const std::int32_t length = ReadInt32(diff);
    if (length < 0 || length > kBufferSize) {
        CrcError();
    }
    return length;
}

struct TBuffers {
    std::unique_ptr<std::uint8_t[]> OldBlock =
        std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
    std::unique_ptr<std::uint8_t[]> NewBlock =
        std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
    std::unique_ptr<std::uint8_t[]> LiteralPool =
        std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
    std::unique_ptr<std::uint8_t[]> CopyList =
        std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
};

// Progress against the old file's position and size; a file above 2 GiB is scaled down so both
// fit the handler's 32-bit arguments and keep their ratio.
void ReportFilePosition(TStream& oldFile, TDiffProgressEvent onProgress) {
    std::int64_t position = oldFile.Position();
    std::int64_t size = oldFile.Size();
    while (size > std::numeric_limits<std::int32_t>::max()) {
        size >>= 1;
        position >>= 1;
    }
    onProgress(static_cast<std::int32_t>(position), static_cast<std::int32_t>(size));
}

// Reads the pool and the copy list of a rebuilt block and rebuilds it in NewBlock from the
// oldLength bytes in OldBlock. Gives the rebuilt length.
std::int64_t RebuildBlock(TBuffers& buffers, std::int64_t oldLength, TStream& diff,
                          TStream& oldFile, TDiffProgressEvent onProgress) {
    const std::int64_t poolLength = ReadLength(diff);
    const std::int64_t listLength = ReadLength(diff);
    ReadDiff(diff, buffers.LiteralPool.get(), poolLength);
    ReadDiff(diff, buffers.CopyList.get(), listLength);

    const std::uint8_t* oldBlock = buffers.OldBlock.get();
    std::uint8_t* newBlock = buffers.NewBlock.get();
    const std::uint8_t* pool = buffers.LiteralPool.get();
    const std::uint8_t* entry = buffers.CopyList.get();
    const std::int64_t entries = listLength / kEntrySize;
    // Progress by entry index only while the old file fits twice into a block buffer.
    const bool reportByEntry = onProgress != nullptr && oldFile.Size() / 2 <= kBufferSize;

    // Zero-based here: outPos and poolPos are the counts of bytes produced and taken so far.
    std::int64_t outPos = 0;
    std::int64_t poolPos = 0;
    for (std::int64_t i = 0; i < entries; ++i, entry += kEntrySize) {
        if (i % 16 == 0 && onProgress != nullptr) {
            if (reportByEntry) {
                onProgress(static_cast<std::int32_t>(i), static_cast<std::int32_t>(entries));
            } else {
                ReportFilePosition(oldFile, onProgress);
            }
        }
        const std::int64_t copyCount = LoadLe16(entry);
        const std::int64_t sourcePos = std::int64_t{LoadLe32(entry + 2)} - 1;
        const std::int64_t destPos = std::int64_t{LoadLe32(entry + 6)} - 1;

        if (destPos < outPos) {
            CrcError();
        }
        const std::int64_t gap = destPos - outPos;
        if (gap > poolLength - poolPos || gap > kBufferSize - outPos) {
            CrcError();
        }
        std::memcpy(newBlock + outPos, pool + poolPos, static_cast<std::size_t>(gap));
        poolPos += gap;
        outPos = destPos;

        if (copyCount > 0) {
            if (sourcePos < 0 || copyCount > oldLength - sourcePos ||
                copyCount > kBufferSize - outPos) {
                CrcError();
            }
            std::memcpy(newBlock + outPos, oldBlock + sourcePos,
                        static_cast<std::size_t>(copyCount));
            outPos += copyCount;
        }
    }
    return outPos;
}

}  // namespace

void ApplyDifferences(TStream& DiffStream, TStream& OldFileStream, TStream& NewFileStream,
                      TDiffProgressEvent OnProgress) {
    TBuffers buffers;  // given back by their owners on every way out
    for (;;) {
        const std::int64_t oldLength = ReadLength(DiffStream);
        const std::int64_t oldRead = ReadUpTo(OldFileStream, buffers.OldBlock.get(), oldLength);

        std::uint8_t kind;
        ReadDiff(DiffStream, &kind, 1);
        if (kind == dbLiteral) {
            const std::int64_t newLength = ReadLength(DiffStream);
            if (newLength == 0) {
                return;
            }
            const std::uint32_t newCrc = ReadUInt32(DiffStream);
            std::uint8_t* bytes = buffers.LiteralPool.get();
            ReadDiff(DiffStream, bytes, newLength);
            if (CalcCrc32(bytes, static_cast<std::size_t>(newLength)) != newCrc) {
                CrcError();
            }
            NewFileStream.Write(bytes, static_cast<std::size_t>(newLength));
        } else if (kind == dbRebuild) {
            const std::uint32_t newCrc = ReadUInt32(DiffStream);
            const std::uint32_t oldCrc = ReadUInt32(DiffStream);
            // An old file that ended inside this block cannot be the old block the stream was
            // made from, whatever stale bytes the buffer still holds behind the fresh ones.
            if (oldRead != oldLength ||
                CalcCrc32(buffers.OldBlock.get(), static_cast<std::size_t>(oldLength)) != oldCrc) {
                CrcError();
            }
            const std::int64_t rebuilt =
                RebuildBlock(buffers, oldLength, DiffStream, OldFileStream, OnProgress);
            if (CalcCrc32(buffers.NewBlock.get(), static_cast<std::size_t>(rebuilt)) != newCrc) {
                CrcError();
            }
            if (rebuilt > 0) {
                NewFileStream.Write(buffers.NewBlock.get(), static_cast<std::size_t>(rebuilt));
            }
        } else {
            CrcError();
        }
    }
}

}  // namespace upd
