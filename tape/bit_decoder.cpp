#include "tape/bit_decoder.h"

#include <algorithm>

namespace {

constexpr std::uint32_t kWindowStartDivisor = 551;  // 1.815 ms after the clock pulse
constexpr std::uint32_t kWindowEndDivisor = 408;    // 2.451 ms after the clock pulse
constexpr std::uint32_t kStepDivisor = 275;         // 3.636 ms: past the whole cell

// Entries scanned together in the clock search; a whole block is tested
// at once so that long gaps go by at vector speed.
constexpr std::size_t kScanBlock = 32;

// The first pulse at or after pos, or end when there is none.
std::size_t findPulse(const std::int16_t* edges, std::size_t pos, std::size_t end,
                      std::int16_t pulseThreshold) {
    while (end - pos >= kScanBlock) {
        std::int16_t lowest = edges[pos];
        for (std::size_t j = 1; j < kScanBlock; ++j) lowest = std::min(lowest, edges[pos + j]);
        if (lowest <= pulseThreshold) break;
        pos += kScanBlock;
    }
    while (pos < end && edges[pos] > pulseThreshold) ++pos;
    return pos;
}

}  // namespace

TimingCounts timingCounts(std::uint32_t nSamplesPerSec) {
    return {nSamplesPerSec / kWindowStartDivisor, nSamplesPerSec / kWindowEndDivisor,
            nSamplesPerSec / kStepDivisor};
}

void decodeBits(const std::int16_t* edges, std::size_t entryCount, std::int16_t pulseThreshold,
                std::uint32_t nSamplesPerSec, SyncFramer& framer) {
    const TimingCounts timing = timingCounts(nSamplesPerSec);
    std::size_t pos = 0;
    std::size_t windowEnd = timing.windowEnd;
    // A zero step would never advance; such rates are refused before this.
    if (timing.stepCount == 0) return;
    for (;;) {
        // Clock search: over gaps of any length.
        pos = findPulse(edges, pos, entryCount, pulseThreshold);
        if (pos == entryCount) return;
        const std::size_t remaining = entryCount - pos;  // pos included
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
    }
}
