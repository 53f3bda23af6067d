#include "tape/edge_kernel_avx2.h"

#if TAPEWREN_HAS_AVX2_KERNEL

#include <immintrin.h>

#include <array>
#include <cstring>

#define TAPEWREN_AVX2 __attribute__((target("avx2")))

namespace {

TAPEWREN_AVX2 inline __m256i load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Each gives 16 entries, two blocks, from the 17 frames at p.
TAPEWREN_AVX2 inline __m256i edgesMono8(const std::uint8_t* p) {
    const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)));
    return _mm256_sub_epi16(a, b);
}

TAPEWREN_AVX2 inline __m256i edgesMono16(const std::uint8_t* p) { return _mm256_sub_epi16(load(p), load(p + 2)); }

// 2 x L[k] - (L[k+1] + R[k+1]); a frame is one 16-bit lane, L in its low byte.
TAPEWREN_AVX2 inline __m256i edgesStereo8(const std::uint8_t* p) {
    const __m256i lowByte = _mm256_set1_epi16(0x00FF);
    const __m256i a = load(p);
    const __m256i b = load(p + 2);
    const __m256i left2 = _mm256_slli_epi16(_mm256_and_si256(a, lowByte), 1);
    const __m256i next = _mm256_add_epi16(_mm256_and_si256(b, lowByte), _mm256_srli_epi16(b, 8));
    return _mm256_sub_epi16(left2, next);
}

// Eight entries in 32-bit lanes, a frame to a lane: (2 x L[k] - L[k+1] -
// R[k+1]) / 2 toward zero. The sums come from multiply-adds of the sample
// pairs, which keeps the work off the one port that shifts.
TAPEWREN_AVX2 inline __m256i edgesStereo16Half(const std::uint8_t* p) {
    const __m256i left2 = _mm256_madd_epi16(load(p), _mm256_set1_epi32(2));     // 2 x L + 0 x R
    const __m256i next = _mm256_madd_epi16(load(p + 4), _mm256_set1_epi16(1));  // L + R
    const __m256i v = _mm256_sub_epi32(left2, next);
    return _mm256_srai_epi32(_mm256_add_epi32(v, _mm256_srli_epi32(v, 31)), 1);
}

// The low 16 bits of each 32-bit lane of two halves (the wrap-around), a
// block to the low or the high half of both 128-bit lanes.
TAPEWREN_AVX2 inline __m256i edgesStereo16(const std::uint8_t* p) {
    const __m256i lowWords = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                              0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i first = _mm256_shuffle_epi8(edgesStereo16Half(p), lowWords);
    const __m256i second = _mm256_shuffle_epi8(edgesStereo16Half(p + 32), lowWords);
    // Quarters: entries 0-3, 8-11, 4-7, 12-15; putting them in order would
    // cost a shuffle for every 16 entries, and only kept blocks need it.
    return _mm256_unpacklo_epi64(first, second);
}

template <FrameLayout layout>
TAPEWREN_AVX2 inline __m256i blockEdges(const std::uint8_t* p) {
    if constexpr (layout == FrameLayout::Mono8) return edgesMono8(p);
    if constexpr (layout == FrameLayout::Mono16) return edgesMono16(p);
    if constexpr (layout == FrameLayout::Stereo8) return edgesStereo8(p);
    return edgesStereo16(p);
}

// The lowest or the highest of the 16 lanes.
template <bool highest>
TAPEWREN_AVX2 inline std::int16_t across(__m256i v) {
    // SSE2 from here on: no AVX2 needed inside.
    auto pick = [](__m128i a, __m128i b) { return highest ? _mm_max_epi16(a, b) : _mm_min_epi16(a, b); };
    __m128i m = pick(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    m = pick(m, _mm_shuffle_epi32(m, 0x4E));
    m = pick(m, _mm_shuffle_epi32(m, 0xB1));
    m = pick(m, _mm_shufflelo_epi16(m, 0xB1));
    return static_cast<std::int16_t>(_mm_cvtsi128_si32(m));
}

// The block of 0 to 3 that each part of the packed verdicts belongs to.
// 16-bit stereo: eight dwords, a quarter of a block each, blocks 0 to 3 in
// each 128-bit lane. The others: four qwords, a block each, blocks 0 and 2
// in the low lane, 1 and 3 in the high one.
template <FrameLayout layout>
constexpr unsigned blockOfPart(unsigned part) {
    return layout == FrameLayout::Stereo16 ? part % 4 : part % 2 * 2 + part / 2;
}

// For each mask of the parts with no pulse: the blocks kept, bit b for block b.
template <FrameLayout layout>
constexpr std::array<std::uint8_t, 256> keptTable() {
    constexpr unsigned parts = layout == FrameLayout::Stereo16 ? 8 : 4;
    std::array<std::uint8_t, 256> table{};
    for (unsigned lacking = 0; lacking < (1u << parts); ++lacking)
        for (unsigned part = 0; part < parts; ++part)
            if (!(lacking >> part & 1)) table[lacking] |= static_cast<std::uint8_t>(1u << blockOfPart<layout>(part));
    return table;
}

// Which of four blocks, from two vectors of entries, hold a pulse: bit b
// for block b. `verdicts` has one byte an entry, all ones for a pulse, from
// packing the two vectors' verdicts.
template <FrameLayout layout>
TAPEWREN_AVX2 inline std::uint64_t keptOfFour(__m256i verdicts) {
    static constexpr std::array<std::uint8_t, 256> kTable = keptTable<layout>();
    const __m256i zero = _mm256_setzero_si256();
    unsigned lacking;
    if constexpr (layout == FrameLayout::Stereo16)
        lacking = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(verdicts, zero))));
    else
        lacking = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(verdicts, zero))));
    return kTable[lacking];
}

// Copies block `half` (0 or 1) of the 16 entries at `vector`, as
// blockEdges leaves them, to `out` in entry order.
template <FrameLayout layout>
inline void copyBlock(std::int16_t* out, const std::int16_t* vector, unsigned half) {
    if constexpr (layout == FrameLayout::Stereo16) {
        std::memcpy(out, vector + 4 * half, 8);
        std::memcpy(out + 4, vector + 8 + 4 * half, 8);
    } else {
        std::memcpy(out, vector + kBlockEntries * half, 16);
    }
}

template <FrameLayout layout, unsigned step>
TAPEWREN_AVX2 void wordLoop(const std::uint8_t* frames, std::size_t words, EdgePass& pass) {
    __m256i lo = _mm256_set1_epi16(pass.stats.edgeMin);
    __m256i hi = _mm256_set1_epi16(pass.stats.edgeMax);
    std::int16_t edgeMin = pass.stats.edgeMin;
    // Locals, so that the stores below are not taken to change them.
    std::int16_t* const packed = pass.packed;
    std::size_t count = pass.packedCount;
    std::uint64_t* const map = pass.keptBlocks + pass.entriesDone / kWordEntries;
    // A word's entries go to a fixed place first and the kept blocks are
    // copied on after: a store whose address waits on the last block's
    // verdict would hold up every load behind it.
    alignas(32) std::int16_t staged[kWordEntries];
    constexpr unsigned kVectorEntries = 16;  // two blocks
    for (std::size_t w = 0; w < words; ++w) {
        // Pulses are the entries below threshold + 1; the threshold is a
        // quarter of a 16-bit value, so the + 1 cannot overflow.
        const __m256i above =
            _mm256_set1_epi16(static_cast<std::int16_t>(pulseThresholdOf({edgeMin, 0}) + 1));
        const std::uint8_t* p = frames + w * kWordEntries * step;
        std::uint64_t bits = 0;
        for (unsigned v = 0; v < kWordEntries / kVectorEntries; v += 2, p += 2 * kVectorEntries * step) {
            const __m256i e0 = blockEdges<layout>(p);
            const __m256i e1 = blockEdges<layout>(p + kVectorEntries * step);
            lo = _mm256_min_epi16(lo, _mm256_min_epi16(e0, e1));
            hi = _mm256_max_epi16(hi, _mm256_max_epi16(e0, e1));
            _mm256_store_si256(reinterpret_cast<__m256i*>(staged + v * kVectorEntries), e0);
            _mm256_store_si256(reinterpret_cast<__m256i*>(staged + (v + 1) * kVectorEntries), e1);
            const __m256i verdicts =
                _mm256_packs_epi16(_mm256_cmpgt_epi16(above, e0), _mm256_cmpgt_epi16(above, e1));
            bits |= keptOfFour<layout>(verdicts) << (2 * v);
        }
        map[w] = bits;
        for (std::uint64_t left = bits; left; left &= left - 1) {
            const unsigned b = static_cast<unsigned>(__builtin_ctzll(left));
            copyBlock<layout>(packed + count, staged + b / 2 * kVectorEntries, b % 2);
            count += kBlockEntries;
        }
        edgeMin = across<false>(lo);
    }
    pass.packedCount = count;
    pass.entriesDone += words * kWordEntries;
    pass.stats = {edgeMin, across<true>(hi)};  // edgeMin: the lowest lane after the last word
}

}  // namespace

void edgeBlocksAvx2(const std::uint8_t* frames, FrameLayout layout, std::size_t entries, EdgePass& pass) {
    const std::size_t words = entries / kWordEntries;
    switch (layout) {
        case FrameLayout::Mono8: wordLoop<FrameLayout::Mono8, 1>(frames, words, pass); break;
        case FrameLayout::Mono16: wordLoop<FrameLayout::Mono16, 2>(frames, words, pass); break;
        case FrameLayout::Stereo8: wordLoop<FrameLayout::Stereo8, 2>(frames, words, pass); break;
        case FrameLayout::Stereo16: wordLoop<FrameLayout::Stereo16, 4>(frames, words, pass); break;
    }
}

#endif
