// Encodes arbitrary bytes and unpacks them again with our decoder: the result must be the
// input, whatever it is.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "builder/lh5_encoder.h"
#include "codec/Lh5Unit.h"
#include "platform/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> stream = upd::Lh5Encode(std::span(data, size));
    std::vector<std::uint8_t> payload(4);
    for (int i = 0; i < 4; ++i) {
        payload[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    payload.insert(payload.end(), stream.begin(), stream.end());
    upd::TMemoryStream source(std::move(payload));
    upd::TMemoryStream dest;
    upd::Lh5Decode(source, dest);
    if (dest.Bytes() != std::vector<std::uint8_t>(data, data + size)) {
        std::abort();
    }
    return 0;
}
