// The CRC-32 fast path: carry-less multiplication folding, used when the CPU has it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace upd::detail {

bool FoldAvailable();
std::uint32_t ContinueCrc32Fold(const void* buffer, std::uint32_t crc, std::size_t count);

}  // namespace upd::detail
