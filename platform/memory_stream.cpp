/*
 * Implements TMemoryStream over a byte vector and a read/write position that may lie past the end.
 */
#include "platform/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/exception.h"

namespace upd {

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    // Reading at or past the end returns 0 rather than raising.
    if (position_ >= bytes_.size()) {
        return 0;
    }
    const std::size_t n = std::min(count, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

void TMemoryStream::Write(const void* buffer, std::size_t count) {
    if (count == 0) {
        return;
    }
    // A write that reaches past the end resizes the vector, which zero-fills any gap between the
    // old end and the position.
    if (position_ > bytes_.size() || bytes_.size() - position_ < count) {
        bytes_.resize(position_ + count);
    }
    std::memcpy(bytes_.data() + position_, buffer, count);
    position_ += count;
}

void TMemoryStream::SetPosition(std::int64_t position) {
    if (position < 0) {
        throw EReadError();
    }
    position_ = static_cast<std::size_t>(position);
}

void TMemoryStream::Clear() {
    bytes_.clear();
    position_ = 0;
}

}  // namespace upd
