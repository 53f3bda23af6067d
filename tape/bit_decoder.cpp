#include "tape/bit_decoder.h"

namespace {

constexpr std::uint32_t kWindowStartDivisor = 551;  // 1.815 ms after the clock pulse
constexpr std::uint32_t kWindowEndDivisor = 408;    // 2.451 ms after the clock pulse
constexpr std::uint32_t kStepDivisor = 275;         // 3.636 ms: past the whole cell

}  // namespace

TimingCounts timingCounts(std::uint32_t nSamplesPerSec) {
    return {nSamplesPerSec / kWindowStartDivisor, nSamplesPerSec / kWindowEndDivisor,
            nSamplesPerSec / kStepDivisor};
}

void decodeBits(const std::int16_t* edges, std::size_t entryCount, std::int16_t pulseThreshold,
                std::uint32_t nSamplesPerSec, SyncFramer& framer) {
    const TimingCounts timing = timingCounts(nSamplesPerSec);
    std::size_t pos = 0;
    std::size_t remaining = entryCount;
    std::size_t windowEnd = timing.windowEnd;
    // A zero step would never advance; such rates are refused before this.
    if (remaining == 0 || timing.stepCount == 0) return;
    for (;;) {
        // Clock search: over gaps of any length.
        while (edges[pos] > pulseThreshold) {
            ++pos;
            if (--remaining == 0) return;
        }
        if (remaining <= timing.windowStart) return;
        // Near the end the window is cut at the last entry.
        if (remaining <= windowEnd) windowEnd = remaining - 1;
        unsigned bit = 0;
        for (std::size_t j = timing.windowStart; j <= windowEnd; ++j) {
            if (edges[pos + j] <= pulseThreshold) {
                bit = 1;
                break;
            }
        }
        pushBit(framer, bit);
        if (remaining <= timing.stepCount) return;
        pos += timing.stepCount;
        remaining -= timing.stepCount;
    }
}
