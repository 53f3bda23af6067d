// Which of a block's entries are pulses, as a bit mask: bit j for entry j.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The plain loop, for any count up to 16.
inline unsigned pulseMaskPortable(const std::int16_t* entries, std::size_t count, std::int16_t threshold) {
    unsigned mask = 0;
    for (std::size_t j = 0; j < count; ++j) mask |= static_cast<unsigned>(entries[j] <= threshold) << j;
    return mask;
}

// A whole block of 8 entries at once where the processor has SSE2 (every
// x86-64 does); the plain loop elsewhere.
inline unsigned pulseMask8(const std::int16_t* entries, std::int16_t threshold) {
#if defined(__SSE2__)
    const __m128i above = _mm_cmpgt_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(entries)),
                                          _mm_set1_epi16(threshold));
    // Entries above the threshold set their bits; the pulses are the others.
    return ~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(above, above))) & 0xFFu;
#else
    return pulseMaskPortable(entries, 8, threshold);
#endif
}
