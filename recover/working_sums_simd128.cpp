#include "recover/working_sums_simd128.h"

#if TAPEWREN_HAS_SIMD128_SUMS
#include <wasm_simd128.h>

namespace {

// Four lanes of int32 partial sums of one group, added across.
inline std::int32_t across(v128_t v) {
    v = wasm_i32x4_add(v, wasm_i32x4_shuffle(v, v, 2, 3, 0, 1));
    v = wasm_i32x4_add(v, wasm_i32x4_shuffle(v, v, 1, 0, 3, 2));
    return wasm_i32x4_extract_lane(v, 0);
}

// One group's partial sums in four lanes: `loads` loads of eight samples,
// then, with `half`, one of four.
template <std::size_t loads, bool half>
inline v128_t partial(const std::uint8_t* p, std::size_t runtimeLoads, v128_t ones) {
    const std::size_t n = loads ? loads : runtimeLoads;
    v128_t sum = wasm_i32x4_splat(0);
    for (std::size_t i = 0; i < n; ++i) sum = wasm_i32x4_add(sum, wasm_i32x4_dot_i16x8(wasm_v128_load(p + 16 * i), ones));
    if constexpr (half) sum = wasm_i32x4_add(sum, wasm_i32x4_dot_i16x8(wasm_v128_load64_zero(p + 16 * n), ones));
    return sum;
}

template <std::size_t loads, bool half>
void sums(const std::uint8_t* bytes, std::size_t groups, std::size_t count, std::int32_t* out) {
    const v128_t ones = wasm_i16x8_splat(1);
    const std::size_t n = count / 8;
    const std::size_t stride = 2 * count;
    std::size_t g = 0;
    // Four groups at a time: their partial sums transposed and added, so
    // that no group needs a sum across lanes of its own.
    for (; g + 4 <= groups; g += 4) {
        const std::uint8_t* p = bytes + g * stride;
        const v128_t s0 = partial<loads, half>(p, n, ones), s1 = partial<loads, half>(p + stride, n, ones);
        const v128_t s2 = partial<loads, half>(p + 2 * stride, n, ones), s3 = partial<loads, half>(p + 3 * stride, n, ones);
        const v128_t a = wasm_i32x4_add(wasm_i32x4_shuffle(s0, s1, 0, 4, 1, 5), wasm_i32x4_shuffle(s0, s1, 2, 6, 3, 7));
        const v128_t b = wasm_i32x4_add(wasm_i32x4_shuffle(s2, s3, 0, 4, 1, 5), wasm_i32x4_shuffle(s2, s3, 2, 6, 3, 7));
        wasm_v128_store(out + g, wasm_i32x4_add(wasm_i32x4_shuffle(a, b, 0, 1, 4, 5), wasm_i32x4_shuffle(a, b, 2, 3, 6, 7)));
    }
    for (; g < groups; ++g) out[g] = across(partial<loads, half>(bytes + g * stride, n, ones));
}

}  // namespace

void groupSums16Simd128(const std::uint8_t* bytes, std::size_t groups, std::size_t count, std::int32_t* out) {
    const bool half = count % 8 != 0;
    switch (count / 8) {
        case 1: half ? sums<1, true>(bytes, groups, count, out) : sums<1, false>(bytes, groups, count, out); break;
        case 2: half ? sums<2, true>(bytes, groups, count, out) : sums<2, false>(bytes, groups, count, out); break;
        default: half ? sums<0, true>(bytes, groups, count, out) : sums<0, false>(bytes, groups, count, out); break;
    }
}
#endif
