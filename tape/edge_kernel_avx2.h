// The edge pass in AVX2, for processors that have it (chosen at run time).
#pragma once

#include <cstddef>

#include "tape/edge_signal.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(TAPEWREN_PORTABLE_ONLY)
#define TAPEWREN_HAS_AVX2_KERNEL 1
// Same contract and results as edgeBlocksPortable, for whole words only.
void edgeBlocksAvx2(const std::uint8_t* frames, FrameLayout layout, std::size_t entries, EdgePass& pass);
#else
#define TAPEWREN_HAS_AVX2_KERNEL 0
#endif
