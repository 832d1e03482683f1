#include "archive/crc32.h"

#include <lzma.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OSTRIVO_CRC_FOLDING 1
#endif

namespace sevenz {

namespace {

#ifdef OSTRIVO_CRC_FOLDING

// Below this the table is as quick as setting up the fold.
constexpr std::size_t min_fold = 64;

#define OSTRIVO_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

// a's low half times k's low half and a's high half times k's high half, added to next:
// a carried 128 bits further along.
OSTRIVO_FOLD_TARGET inline __m128i fold_into(__m128i a, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x00), _mm_clmulepi64_si128(a, k, 0x11)), next);
}

// Folds len bytes (at least 64, a multiple of 16) into the running register state (the
// CRC's inverted form). The constants are x^n mod P for the fold distances, bit-reflected:
// 4 x 128 bits for the parallel fold, 128 bits for the single one, then the reduction to
// 64 and 32 bits (Barrett, with P and its quotient).
OSTRIVO_FOLD_TARGET std::uint32_t fold(const std::uint8_t* p, std::size_t len, std::uint32_t state) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    const auto load = [](const std::uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };

    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    p += 64;
    len -= 64;
    while (len >= 64) {
        x1 = fold_into(x1, k1k2, load(p));
        x2 = fold_into(x2, k1k2, load(p + 16));
        x3 = fold_into(x3, k1k2, load(p + 32));
        x4 = fold_into(x4, k1k2, load(p + 48));
        p += 64;
        len -= 64;
    }
    x1 = fold_into(x1, k3k4, x2);
    x1 = fold_into(x1, k3k4, x3);
    x1 = fold_into(x1, k3k4, x4);
    while (len >= 16) {
        x1 = fold_into(x1, k3k4, load(p));
        p += 16;
        len -= 16;
    }
    // 128 bits to 64.
    __m128i x2r = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2r);
    x2r = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), x2r);
    // 64 bits to 32.
    x2r = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    x2r = _mm_clmulepi64_si128(_mm_and_si128(x2r, low32), poly, 0x00);
    x1 = _mm_xor_si128(x1, x2r);
    return static_cast<std::uint32_t>(_mm_extract_epi32(x1, 1));
}

bool can_fold() {
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return supported;
}

#endif

}  // namespace

std::uint32_t crc32_by_table(std::span<const std::uint8_t> data, std::uint32_t crc) {
    return lzma_crc32(data.data(), data.size(), crc);
}

bool crc32_is_folding() {
#ifdef OSTRIVO_CRC_FOLDING
    return can_fold();
#else
    return false;
#endif
}

std::uint32_t crc32(std::span<const std::uint8_t> data, std::uint32_t crc) {
#ifdef OSTRIVO_CRC_FOLDING
    if (data.size() >= min_fold && can_fold()) {
        const std::size_t bulk = data.size() & ~std::size_t{15};
        crc = ~fold(data.data(), bulk, ~crc);
        data = data.subspan(bulk);
    }
#endif
    return crc32_by_table(data, crc);
}

}  // namespace sevenz
