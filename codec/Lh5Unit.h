// The -lh5- decoder: unpacks an update file's payload (a 4-byte signed unpacked size, then the
// -lh5- bit stream to the end of the source) into a memory stream.
#pragma once

#include "platform/exception.h"
#include "platform/stream.h"

namespace upd {

inline constexpr const char* kLh5CorruptMessage =
    "Invalid changes. The Update File may be corrupt.";

// A payload whose Huffman tables or codes are malformed. The update run reports it as a
// corrupt update file.
class ELh5Error : public Exception {
  public:
    using Exception::Exception;
};

// Writes exactly the unpacked size in bytes to Dest at its position (nothing for a size of 0
// or below), reading Source onward from its position. Raises ELh5Error on a malformed stream;
// stream errors pass through. Not re-entrant: one decode at a time.
void Lh5Decode(TStream& Source, TStream& Dest);

}  // namespace upd
