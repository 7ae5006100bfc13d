// Byte streams: readable, writable, seekable. Two kinds exist, a file stream (file_stream.h)
// and a memory stream (memory_stream.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace upd {

class TStream {
  public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    // Reads up to count bytes; gives the number read, 0 only at the end. A failing read
    // raises EReadError and is never counted as bytes read.
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Writes all count bytes or raises EWriteError.
    virtual void Write(const void* buffer, std::size_t count) = 0;
    virtual std::int64_t Size() const = 0;
    virtual std::int64_t Position() const = 0;
    virtual void SetPosition(std::int64_t position) = 0;

    // Reads exactly count bytes or raises EReadError ("Stream read error").
    void ReadBuffer(void* buffer, std::size_t count);
    // Copies exactly count bytes from source's position to this stream's position; a count of 0
    // copies nothing. Raises EReadError when source ends first.
    void CopyFrom(TStream& source, std::int64_t count);
};

}  // namespace upd
