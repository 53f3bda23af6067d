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

namespace {

// One group's partial sums in four lanes: `loads` loads of eight samples,
// then, with `half`, one of four.
template <std::size_t loads, bool half>
inline __m128i partial(const std::uint8_t* p, std::size_t runtimeLoads, __m128i ones) {
    const std::size_t n = loads ? loads : runtimeLoads;
    __m128i sum = _mm_setzero_si128();
    for (std::size_t i = 0; i < n; ++i)
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), ones));
    if constexpr (half)
        sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16 * n)), ones));
    return sum;
}

template <std::size_t loads, bool half>
void sums(const std::uint8_t* bytes, std::size_t groups, std::size_t count, std::int32_t* out) {
    const __m128i ones = _mm_set1_epi16(1);
    const std::size_t n = count / 8;
    const std::size_t stride = 2 * count;
    std::size_t g = 0;
    // Four groups at a time: their partial sums transposed and added, so
    // that no group needs a sum across lanes of its own.
    for (; g + 4 <= groups; g += 4) {
        const std::uint8_t* p = bytes + g * stride;
        const __m128i s0 = partial<loads, half>(p, n, ones), s1 = partial<loads, half>(p + stride, n, ones);
        const __m128i s2 = partial<loads, half>(p + 2 * stride, n, ones), s3 = partial<loads, half>(p + 3 * stride, n, ones);
        const __m128i a = _mm_add_epi32(_mm_unpacklo_epi32(s0, s1), _mm_unpackhi_epi32(s0, s1));
        const __m128i b = _mm_add_epi32(_mm_unpacklo_epi32(s2, s3), _mm_unpackhi_epi32(s2, s3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + g), _mm_add_epi32(_mm_unpacklo_epi64(a, b), _mm_unpackhi_epi64(a, b)));
    }
    for (; g < groups; ++g) out[g] = across(partial<loads, half>(bytes + g * stride, n, ones));
}

}  // namespace

void groupSums16Sse2(const std::uint8_t* bytes, std::size_t groups, std::size_t count, std::int32_t* out) {
    const bool half = count % 8 != 0;
    switch (count / 8) {
        case 1: half ? sums<1, true>(bytes, groups, count, out) : sums<1, false>(bytes, groups, count, out); break;
        case 2: half ? sums<2, true>(bytes, groups, count, out) : sums<2, false>(bytes, groups, count, out); break;
        default: half ? sums<0, true>(bytes, groups, count, out) : sums<0, false>(bytes, groups, count, out); break;
    }
}
#endif
