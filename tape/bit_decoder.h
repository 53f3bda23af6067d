// Bit cells: each opens with a clock pulse; a second pulse about 2 ms later
// makes the bit a 1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tape/edge_signal.h"
#include "tape/sync_framer.h"

// Sample counts after a clock pulse. Held wider than a byte so that rates of
// 70,400 Hz and more decode too.
struct TimingCounts {
    std::uint32_t windowStart;  // 1/551 s: earliest data pulse
    std::uint32_t windowEnd;    // 1/408 s: latest data pulse
    std::uint32_t stepCount;    // 1/275 s: where the next clock search begins
};

TimingCounts timingCounts(std::uint32_t nSamplesPerSec);

// Walks the edge signal once and hands every decoded bit to the framer.
void decodeBits(const EdgeSignal& signal, std::int16_t pulseThreshold, std::uint32_t nSamplesPerSec,
                SyncFramer& framer);
