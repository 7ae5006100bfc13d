// The difference generator on any pair of files: the applier must rebuild the new file from
// what it writes, and a stream for files under one block is never much larger than the new
// file. The input is an old file and a recipe for the new one (copies from the old file and
// literal bytes), so that the pairs share content the way real versions do; a flag tiles both
// past 2 MiB so that several blocks and shifted boundaries are exercised.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "builder/diff_generator.h"
#include "codec/aDiff.h"
#include "platform/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const bool tile = (data[0] & 0xE0) == 0xE0;  // rare: a tiled pair costs far more
    const std::size_t oldSize = std::min<std::size_t>(((data[0] & 0x1F) << 8 | data[1]), size - 2);
    std::vector<std::uint8_t> oldFile(data + 2, data + 2 + oldSize);
    std::vector<std::uint8_t> newFile;
    // Recipe: a byte b; b < 128 copies (b + 1) * 8 old bytes from the position given by the
    // next byte, otherwise the next (b - 127) bytes are literal.
    for (std::size_t i = 2 + oldSize; i < size;) {
        const std::uint8_t b = data[i++];
        if (b < 128) {
            if (i == size || oldFile.empty()) {
                break;
            }
            const std::size_t from = data[i++] * oldFile.size() / 256;
            const std::size_t count = std::min<std::size_t>((b + 1u) * 8, oldFile.size() - from);
            newFile.insert(newFile.end(), oldFile.begin() + from, oldFile.begin() + from + count);
        } else {
            const std::size_t count = std::min<std::size_t>(b - 127u, size - i);
            newFile.insert(newFile.end(), data + i, data + i + count);
            i += count;
        }
    }
    if (tile && !oldFile.empty() && !newFile.empty()) {
        // Both past 2 MiB; every copy of the new file carries a small mark of its own, so the
        // tiles differ and the boundaries have to be found.
        const std::vector<std::uint8_t> oldTile = oldFile, newTile = newFile;
        for (std::uint32_t n = 1; oldFile.size() < (9u << 20) / 4; ++n) {
            oldFile.insert(oldFile.end(), oldTile.begin(), oldTile.end());
        }
        for (std::uint32_t n = 1; newFile.size() < (9u << 20) / 4; ++n) {
            newFile.insert(newFile.end(), newTile.begin(), newTile.end());
            newFile.push_back(static_cast<std::uint8_t>(n));
        }
    }
    const std::vector<std::uint8_t> diff = upd::GenerateDifferences(oldFile, newFile);
    if (oldFile.size() <= upd::kDiffBlockLimit && newFile.size() <= upd::kDiffBlockLimit &&
        diff.size() > newFile.size() + 21 + 13 + 9) {
        std::abort();
    }
    upd::TMemoryStream diffStream(diff);
    upd::TMemoryStream oldStream(oldFile);
    upd::TMemoryStream rebuilt;
    upd::ApplyDifferences(diffStream, oldStream, rebuilt, nullptr);  // any exception is a fault
    if (rebuilt.Bytes() != newFile) {
        std::abort();
    }
    return 0;
}
