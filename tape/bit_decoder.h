// Bit cells: each opens with a clock pulse; a second pulse about 2 ms later
// makes the bit a 1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tape/edge_signal.h"
#include "tape/pulse_cursor.h"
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

// The same walk for any receiver of bits: sink.bit(clock, bit) for each cell,
// with the entry of its clock pulse, and sink.ones(clock, step, count) for
// `count` cells of 1 whose clock pulses lie `step` entries apart from `clock`
// on (a steady level that is a pulse, to the end of the recording).
template <typename Sink>
void decodeCells(const EdgeSignal& signal, std::int16_t pulseThreshold, std::uint32_t nSamplesPerSec,
                 Sink& sink) {
    const TimingCounts timing = timingCounts(nSamplesPerSec);
    // A zero step would never advance; such rates are refused before this.
    if (timing.stepCount == 0) return;
    PulseCursor reader{signal, pulseThreshold, signal.steadyValue <= pulseThreshold};
    const std::size_t entryCount = signal.entryCount;
    std::size_t pos = 0;
    std::size_t windowEnd = timing.windowEnd;
    for (;;) {
        // Clock search: over gaps of any length.
        pos = reader.firstPulse(pos, entryCount);
        if (pos == entryCount) return;
        const std::size_t remaining = entryCount - pos;  // pos included
        if (remaining <= timing.windowStart) return;
        if (pos >= signal.storedCount) {
            // A steady level that is a pulse: every cell from here is a 1,
            // one every step, while a window still begins inside the buffer.
            sink.ones(pos, timing.stepCount, (remaining - timing.windowStart - 1) / timing.stepCount + 1);
            return;
        }
        // Near the end the window is cut at the last entry.
        if (remaining <= windowEnd) windowEnd = remaining - 1;
        const std::size_t windowStop = pos + windowEnd + 1;
        const unsigned bit = reader.firstPulse(pos + timing.windowStart, windowStop) != windowStop;
        sink.bit(pos, bit);
        if (remaining <= timing.stepCount) return;
        pos += timing.stepCount;
    }
}
