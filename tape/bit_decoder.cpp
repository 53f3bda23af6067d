#include "tape/bit_decoder.h"

namespace {

constexpr std::uint32_t kWindowStartDivisor = 551;  // 1.815 ms after the clock pulse
constexpr std::uint32_t kWindowEndDivisor = 408;    // 2.451 ms after the clock pulse
constexpr std::uint32_t kStepDivisor = 275;         // 3.636 ms: past the whole cell

// The framer takes the bits; it needs no clock positions.
struct FramerCells {
    SyncFramer& framer;
    void bit(std::size_t, unsigned bit) { pushBit(framer, bit); }
    void ones(std::size_t, std::size_t, std::uint64_t count) { pushOnes(framer, count); }
};

}  // namespace

TimingCounts timingCounts(std::uint32_t nSamplesPerSec) {
    return {nSamplesPerSec / kWindowStartDivisor, nSamplesPerSec / kWindowEndDivisor,
            nSamplesPerSec / kStepDivisor};
}

void decodeBits(const EdgeSignal& signal, std::int16_t pulseThreshold, std::uint32_t nSamplesPerSec,
                SyncFramer& framer) {
    FramerCells cells{framer};
    decodeCells(signal, pulseThreshold, nSamplesPerSec, cells);
}
