// The working samples of 16-bit recordings in WebAssembly SIMD, for the
// page's build (-msimd128): each group's samples summed eight at a time by
// dot products, as the SSE2 sums do.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__wasm_simd128__) && !defined(TAPEWREN_PORTABLE_ONLY)
#define TAPEWREN_HAS_SIMD128_SUMS 1
// The same sums as the plain loop, for groups of a multiple of 4 samples.
void groupSums16Simd128(const std::uint8_t* bytes, std::size_t groups, std::size_t count, std::int32_t* out);
#else
#define TAPEWREN_HAS_SIMD128_SUMS 0
#endif
