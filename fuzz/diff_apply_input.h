// How the difference applier's fuzz target splits one input: two bytes of old-file length
// (little-endian, cut to what is there), the old file, then the difference stream. The unit
// tests replay kept inputs through the same split.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace upd::fuzz {

struct TDiffApplyInput {
    std::vector<std::uint8_t> OldFile;
    std::vector<std::uint8_t> Diff;
};

inline TDiffApplyInput SplitDiffApplyInput(const std::uint8_t* data, std::size_t size) {
    TDiffApplyInput input;
    if (size < 2) {
        input.Diff.assign(data, data + size);
        return input;
    }
    const std::size_t rest = size - 2;
    const std::size_t oldLength = std::min<std::size_t>(data[0] | (data[1] << 8), rest);
    input.OldFile.assign(data + 2, data + 2 + oldLength);
    input.Diff.assign(data + 2 + oldLength, data + size);
    return input;
}

}  // namespace upd::fuzz
