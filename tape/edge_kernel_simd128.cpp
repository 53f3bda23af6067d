#include "tape/edge_kernel_simd128.h"

#if TAPEWREN_HAS_SIMD128_KERNEL

#include <wasm_simd128.h>

namespace {

// Each gives the 8 entries of one block from the 9 frames at p, cut to 16
// bits as the plain loop cuts them.
inline v128_t edgesMono8(const std::uint8_t* p) { return wasm_i16x8_sub(wasm_u16x8_load8x8(p), wasm_u16x8_load8x8(p + 1)); }

inline v128_t edgesMono16(const std::uint8_t* p) { return wasm_i16x8_sub(wasm_v128_load(p), wasm_v128_load(p + 2)); }

// 2 x L[k] - (L[k+1] + R[k+1]); a frame is one 16-bit lane, L in its low byte.
inline v128_t edgesStereo8(const std::uint8_t* p) {
    const v128_t lowByte = wasm_i16x8_splat(0x00FF);
    const v128_t a = wasm_v128_load(p);
    const v128_t b = wasm_v128_load(p + 2);
    const v128_t left2 = wasm_i16x8_shl(wasm_v128_and(a, lowByte), 1);
    const v128_t next = wasm_i16x8_add(wasm_v128_and(b, lowByte), wasm_u16x8_shr(b, 8));
    return wasm_i16x8_sub(left2, next);
}

// Four entries in 32-bit lanes, a frame to a lane: (2 x L[k] - L[k+1] -
// R[k+1]) / 2 toward zero, the sums as dot products of the sample pairs.
inline v128_t edgesStereo16Half(const std::uint8_t* p) {
    const v128_t left2 = wasm_i32x4_dot_i16x8(wasm_v128_load(p), wasm_i32x4_splat(2));     // 2 x L + 0 x R
    const v128_t next = wasm_i32x4_dot_i16x8(wasm_v128_load(p + 4), wasm_i16x8_splat(1));  // L + R
    const v128_t v = wasm_i32x4_sub(left2, next);
    return wasm_i32x4_shr(wasm_i32x4_add(v, wasm_u32x4_shr(v, 31)), 1);
}

// The low 16 bits of each 32-bit lane (the wrap-around), in entry order.
inline v128_t edgesStereo16(const std::uint8_t* p) {
    return wasm_i8x16_shuffle(edgesStereo16Half(p), edgesStereo16Half(p + 16), 0, 1, 4, 5, 8, 9, 12, 13, 16, 17, 20,
                              21, 24, 25, 28, 29);
}

template <FrameLayout layout>
inline v128_t blockEdges(const std::uint8_t* p) {
    if constexpr (layout == FrameLayout::Mono8) return edgesMono8(p);
    if constexpr (layout == FrameLayout::Mono16) return edgesMono16(p);
    if constexpr (layout == FrameLayout::Stereo8) return edgesStereo8(p);
    return edgesStereo16(p);
}

// The lowest or the highest of the 8 lanes.
template <bool highest>
inline std::int16_t across(v128_t v) {
    auto pick = [](v128_t a, v128_t b) { return highest ? wasm_i16x8_max(a, b) : wasm_i16x8_min(a, b); };
    v128_t m = pick(v, wasm_i16x8_shuffle(v, v, 4, 5, 6, 7, 0, 1, 2, 3));
    m = pick(m, wasm_i16x8_shuffle(m, m, 2, 3, 0, 1, 6, 7, 4, 5));
    m = pick(m, wasm_i16x8_shuffle(m, m, 1, 0, 3, 2, 5, 4, 7, 6));
    return wasm_i16x8_extract_lane(m, 0);
}

template <FrameLayout layout, unsigned step>
void wordLoop(const std::uint8_t* frames, std::size_t words, EdgePass& pass) {
    v128_t lo = wasm_i16x8_splat(pass.stats.edgeMin);
    v128_t hi = wasm_i16x8_splat(pass.stats.edgeMax);
    std::int16_t edgeMin = pass.stats.edgeMin;
    // Locals, so that the stores below are not taken to change them.
    std::int16_t* const packed = pass.packed;
    std::size_t count = pass.packedCount;
    std::uint64_t* const map = pass.keptBlocks + pass.entriesDone / kWordEntries;
    for (std::size_t w = 0; w < words; ++w) {
        // Pulses are the entries below threshold + 1; the threshold is a
        // quarter of a 16-bit value, so the + 1 cannot overflow.
        const v128_t above = wasm_i16x8_splat(static_cast<std::int16_t>(pulseThresholdOf({edgeMin, 0}) + 1));
        const std::uint8_t* p = frames + w * kWordEntries * step;
        std::uint64_t bits = 0;
        for (unsigned b = 0; b < kWordBlocks; ++b, p += kBlockEntries * step) {
            const v128_t e = blockEdges<layout>(p);
            lo = wasm_i16x8_min(lo, e);
            hi = wasm_i16x8_max(hi, e);
            // Stored wherever it falls; kept only where it holds a pulse,
            // as the plain loop does.
            wasm_v128_store(packed + count, e);
            const bool keep = wasm_v128_any_true(wasm_i16x8_lt(e, above));
            bits |= std::uint64_t{keep} << b;
            count += keep ? kBlockEntries : 0;
        }
        map[w] = bits;
        edgeMin = across<false>(lo);
    }
    pass.packedCount = count;
    pass.entriesDone += words * kWordEntries;
    pass.stats = {edgeMin, across<true>(hi)};
}

}  // namespace

void edgeBlocksSimd128(const std::uint8_t* frames, FrameLayout layout, std::size_t entries, EdgePass& pass) {
    const std::size_t words = entries / kWordEntries;
    switch (layout) {
        case FrameLayout::Mono8: wordLoop<FrameLayout::Mono8, 1>(frames, words, pass); break;
        case FrameLayout::Mono16: wordLoop<FrameLayout::Mono16, 2>(frames, words, pass); break;
        case FrameLayout::Stereo8: wordLoop<FrameLayout::Stereo8, 2>(frames, words, pass); break;
        case FrameLayout::Stereo16: wordLoop<FrameLayout::Stereo16, 4>(frames, words, pass); break;
    }
}

#endif
