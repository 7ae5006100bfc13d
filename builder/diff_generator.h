// The difference generator: writes the difference stream that rebuilds a new file from its old
// version. The old file is cut into consecutive blocks of at most 2 MiB; each block gets the
// piece of the new file that lines up with it, rebuilt by copies from that block plus pool bytes,
// or sent as a literal block where that is smaller. New bytes that line up with no old block
// (a large insertion, or growth behind the old file's end) go out as literal blocks that take no
// old bytes. Both files are read once, forward; at most a few blocks of each are in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/stream.h"

namespace upd {

// The format's limit on every length of a difference stream.
inline constexpr std::size_t kDiffBlockLimit = 2097152;

// Reads oldFile and newFile from their positions to their ends and writes the difference
// stream, ending with its end block, to out. Stream errors pass through.
void GenerateDifferences(TStream& oldFile, TStream& newFile, TStream& out);
std::vector<std::uint8_t> GenerateDifferences(std::span<const std::uint8_t> oldContent,
                                              std::span<const std::uint8_t> newContent);

}  // namespace upd
