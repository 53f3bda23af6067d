// The working samples of 16-bit recordings in SSE2, which every x86-64 has:
// each group's samples summed eight at a time by multiply-adds.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && !defined(TAPEWREN_PORTABLE_ONLY)
#define TAPEWREN_HAS_SSE2_SUMS 1
// The same sums as the plain loop, for groups of a multiple of 4 samples.
void groupSums16Sse2(const std::uint8_t* bytes, std::size_t groups, std::size_t count, std::int32_t* out);
#else
#define TAPEWREN_HAS_SSE2_SUMS 0
#endif
