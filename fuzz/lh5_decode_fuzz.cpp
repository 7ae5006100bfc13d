// The -lh5- decoder on arbitrary payloads: it decodes exactly the declared size or refuses the
// stream with ELh5Error; it never reads or writes outside its buffers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/Lh5Unit.h"
#include "platform/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    std::vector<std::uint8_t> payload(data, data + size);
    // Declared sizes above 128 KiB are cut to 128 KiB, so that a run stays quick.
    const auto declared =
        static_cast<std::int32_t>(payload[0] | payload[1] << 8 | payload[2] << 16 |
                                  static_cast<std::uint32_t>(payload[3]) << 24);
    if (declared > (1 << 17)) {
        payload[0] = 0, payload[1] = 0, payload[2] = 0x02, payload[3] = 0;
    }
    const std::int32_t expected = declared > (1 << 17) ? (1 << 17) : declared;
    upd::TMemoryStream source(std::move(payload));
    upd::TMemoryStream dest;
    try {
        upd::Lh5Decode(source, dest);
    } catch (const upd::ELh5Error&) {
        return 0;
    }
    if (dest.Size() != (expected > 0 ? expected : 0)) {
        std::abort();
    }
    return 0;
}
