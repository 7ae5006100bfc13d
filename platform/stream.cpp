/*
 * Implements TStream's exact-count helpers on top of the virtual Read and Write.
 */
#include "platform/stream.h"

#include <algorithm>
#include <vector>

#include "platform/exception.h"

namespace upd {

void TStream::ReadBuffer(void* buffer, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        // Read may return fewer bytes than asked, so the loop repeats; 0 means the source ended
        // early.
        const std::size_t got = Read(out, count);
        if (got == 0) {
            throw EReadError();
        }
        out += got;
        count -= got;
    }
}

void TStream::CopyFrom(TStream& source, std::int64_t count) {
    if (count <= 0) {
        return;
    }
    constexpr std::size_t kChunk = 1 << 20;
    // The buffer is sized to the copy when the copy is under 1 MiB, so short copies do not
    // allocate a full chunk.
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::int64_t>(count, kChunk)));
    while (count > 0) {
        // Copies in whole chunks: 2.5 MiB goes as 1 MiB, 1 MiB, then 0.5 MiB. A short source
        // raises in ReadBuffer after earlier chunks are already written.
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(count, kChunk));
        source.ReadBuffer(buffer.data(), n);
        Write(buffer.data(), n);
        count -= static_cast<std::int64_t>(n);
    }
}

}  // namespace upd
