// The edge pass in WebAssembly SIMD, for the page's build (-msimd128).
#pragma once

#include <cstddef>

#include "tape/edge_signal.h"

#if defined(__wasm_simd128__) && !defined(TAPEWREN_PORTABLE_ONLY)
#define TAPEWREN_HAS_SIMD128_KERNEL 1
// Same contract and results as edgeBlocksPortable, for whole words only.
void edgeBlocksSimd128(const std::uint8_t* frames, FrameLayout layout, std::size_t entries, EdgePass& pass);
#else
#define TAPEWREN_HAS_SIMD128_KERNEL 0
#endif
