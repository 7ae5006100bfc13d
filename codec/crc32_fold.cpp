// Folding: the data is taken as a polynomial and shortened, 64 bytes at a time, into four
// 128-bit lanes that stay congruent to it modulo the CRC polynomial; the lanes are then folded
// into one, and the remaining 16 bytes and the tail go through the table loop. Since the
// register with start value 0 is a linear function of the message modulo the polynomial, the
// table loop over the folded 16 bytes (start 0) gives the register of the whole message.
// The constants are x^(512+32), x^(512-32), x^(128+32) and x^(128-32) modulo the polynomial,
// bit-reflected as the reflected CRC needs.
#include "codec/crc32_fold.h"

#include "codec/aCRC32.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace upd::detail {

namespace {

__attribute__((target("sse2"))) inline __m128i Load(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// lane x k, both 64-bit halves, added to next.
__attribute__((target("pclmul,sse2"))) inline __m128i FoldInto(__m128i lane, __m128i k,
                                                               __m128i next) {
    const __m128i lo = _mm_clmulepi64_si128(lane, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(lane, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

}  // namespace

bool FoldAvailable() {
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
}

__attribute__((target("pclmul,sse2"))) std::uint32_t ContinueCrc32Fold(const void* buffer,
                                                                       std::uint32_t crc,
                                                                       std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    if (count < 64) {
        return ContinueCrc32Portable(p, crc, count);
    }
    const __m128i fold4 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    const __m128i fold1 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);

    __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load(p + 16);
    __m128i x2 = Load(p + 32);
    __m128i x3 = Load(p + 48);
    p += 64;
    count -= 64;
    while (count >= 64) {
        x0 = FoldInto(x0, fold4, Load(p));
        x1 = FoldInto(x1, fold4, Load(p + 16));
        x2 = FoldInto(x2, fold4, Load(p + 32));
        x3 = FoldInto(x3, fold4, Load(p + 48));
        p += 64;
        count -= 64;
    }
    x0 = FoldInto(x0, fold1, x1);
    x0 = FoldInto(x0, fold1, x2);
    x0 = FoldInto(x0, fold1, x3);
    while (count >= 16) {
        x0 = FoldInto(x0, fold1, Load(p));
        p += 16;
        count -= 16;
    }
    alignas(16) std::uint8_t folded[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(folded), x0);
    const std::uint32_t reg = ContinueCrc32Portable(folded, 0, sizeof folded);
    return ContinueCrc32Portable(p, reg, count);
}

}  // namespace upd::detail

#else

namespace upd::detail {
bool FoldAvailable() {
    return false;
}
std::uint32_t ContinueCrc32Fold(const void* buffer, std::uint32_t crc, std::size_t count) {
    return ContinueCrc32Portable(buffer, crc, count);
}
}  // namespace upd::detail

#endif
