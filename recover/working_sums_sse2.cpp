#include "recover/working_sums_sse2.h"

#if TAPEWREN_HAS_SSE2_SUMS
#include <emmintrin.h>

namespace {

// Four lanes of int32 partial sums of one group, added across.
inline std::int32_t across(__m128i v) {
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}

}  // namespace

void groupSums16Sse2(const std::uint8_t* bytes, std::size_t groups, std::size_t count, std::int32_t* out) {
    const __m128i ones = _mm_set1_epi16(1);
    const std::size_t loads = count / 8;
    std::size_t g = 0;
    // Four groups at a time: their partial sums transposed and added, so
    // that no group needs a sum across lanes of its own.
    for (; g + 4 <= groups; g += 4) {
        __m128i sums[4];
        for (int k = 0; k < 4; ++k) {
            const std::uint8_t* p = bytes + 2 * (g + k) * count;
            __m128i sum = _mm_setzero_si128();
            for (std::size_t i = 0; i < loads; ++i)
                sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), ones));
            sums[k] = sum;
        }
        const __m128i a = _mm_add_epi32(_mm_unpacklo_epi32(sums[0], sums[1]), _mm_unpackhi_epi32(sums[0], sums[1]));
        const __m128i b = _mm_add_epi32(_mm_unpacklo_epi32(sums[2], sums[3]), _mm_unpackhi_epi32(sums[2], sums[3]));
        const __m128i four = _mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + g), four);
    }
    for (; g < groups; ++g) {
        const std::uint8_t* p = bytes + 2 * g * count;
        __m128i sum = _mm_setzero_si128();
        for (std::size_t i = 0; i < loads; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            sum = _mm_add_epi32(sum, _mm_madd_epi16(v, ones));
        }
        out[g] = across(sum);
    }
}
#endif
