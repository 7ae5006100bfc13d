// The difference applier: rebuilds a new file from its old version and a difference stream,
// block by block, every block checked by CRC-32.
#pragma once

#include <cstdint>

#include "platform/stream.h"

namespace upd {

// Progress of a rebuild: (Current, Total). May be absent (nullptr).
using TDiffProgressEvent = void (*)(std::int32_t Current, std::int32_t Total);

// Reads DiffStream from its position and OldFileStream from its start, writes the new file to
// NewFileStream. A failed check, or a stream that breaks the format's rules, raises the base
// class Exception with "CRC Error"; stream errors pass through.
void ApplyDifferences(TStream& DiffStream, TStream& OldFileStream, TStream& NewFileStream,
                      TDiffProgressEvent OnProgress);

}  // namespace upd
