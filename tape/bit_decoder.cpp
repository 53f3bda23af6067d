#include "tape/bit_decoder.h"

#include <algorithm>
#include <bit>

#include "tape/pulse_mask.h"

namespace {

constexpr std::uint32_t kWindowStartDivisor = 551;  // 1.815 ms after the clock pulse
constexpr std::uint32_t kWindowEndDivisor = 408;    // 2.451 ms after the clock pulse
constexpr std::uint32_t kStepDivisor = 275;         // 3.636 ms: past the whole cell

// Reads the edge signal: which entries are pulses. Blocks are found through
// the kept-block map; `block` and `slot` (kept blocks before it) follow the
// walk, which moves forward, so each step of it counts only a few bits.
struct PulseReader {
    const EdgeSignal& signal;
    std::int16_t threshold;
    bool steadyIsPulse;
    std::size_t block = 0;
    std::size_t slot = 0;

    // Kept blocks in [from, to); the walk moves a few blocks at a time, so
    // the set bits are few and counted one by one.
    std::size_t countKept(std::size_t from, std::size_t to) const {
        std::size_t n = 0;
        while (from < to) {
            const std::size_t bit = from % kWordBlocks;
            const std::size_t take = std::min(kWordBlocks - bit, to - from);
            std::uint64_t word = signal.keptBlocks[from / kWordBlocks] >> bit;
            if (take < kWordBlocks) word &= (std::uint64_t{1} << take) - 1;
            for (; word; word &= word - 1) ++n;
            from += take;
        }
        return n;
    }

    const std::int16_t* storedBlock(std::size_t b) {
        if (b >= block) {
            slot += countKept(block, b);
        } else {
            slot -= countKept(b, block);
        }
        block = b;
        return signal.packed + slot * kBlockEntries;
    }

    // The first pulse in [from, end), or end when there is none.
    std::size_t firstPulse(std::size_t from, std::size_t end) {
        const std::size_t stored = std::min(end, signal.storedCount);
        std::size_t i = from;
        while (i < stored) {
            std::size_t b = i / kBlockEntries;
            const std::uint64_t word = signal.keptBlocks[b / kWordBlocks] >> (b % kWordBlocks);
            if (!(word & 1)) {
                // No entry of a block left out is a pulse: on to the next kept one.
                b = word ? b + static_cast<std::size_t>(std::countr_zero(word)) : (b / kWordBlocks + 1) * kWordBlocks;
                i = b * kBlockEntries;
                continue;
            }
            const std::int16_t* entries = storedBlock(b);
            const std::size_t first = b * kBlockEntries;
            const std::size_t count = std::min(kBlockEntries, signal.storedCount - first);
            unsigned mask = count == kBlockEntries ? pulseMask16(entries, threshold)
                                                   : pulseMaskPortable(entries, count, threshold);
            mask &= ~0u << (i - first);
            if (stored - first < kBlockEntries) mask &= (1u << (stored - first)) - 1;
            if (mask) return first + static_cast<std::size_t>(std::countr_zero(mask));
            i = first + kBlockEntries;
        }
        // Nothing stored from `from` on is a pulse; the steady entries are
        // all pulses or none.
        const std::size_t steady = std::max(from, signal.storedCount);
        return steady < end && steadyIsPulse ? steady : end;
    }
};

}  // namespace

TimingCounts timingCounts(std::uint32_t nSamplesPerSec) {
    return {nSamplesPerSec / kWindowStartDivisor, nSamplesPerSec / kWindowEndDivisor,
            nSamplesPerSec / kStepDivisor};
}

void decodeBits(const EdgeSignal& signal, std::int16_t pulseThreshold, std::uint32_t nSamplesPerSec,
                SyncFramer& framer) {
    const TimingCounts timing = timingCounts(nSamplesPerSec);
    // A zero step would never advance; such rates are refused before this.
    if (timing.stepCount == 0) return;
    PulseReader reader{signal, pulseThreshold, signal.steadyValue <= pulseThreshold};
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
            pushOnes(framer, (remaining - timing.windowStart - 1) / timing.stepCount + 1);
            return;
        }
        // Near the end the window is cut at the last entry.
        if (remaining <= windowEnd) windowEnd = remaining - 1;
        const std::size_t windowStop = pos + windowEnd + 1;
        const unsigned bit = reader.firstPulse(pos + timing.windowStart, windowStop) != windowStop;
        pushBit(framer, bit);
        if (remaining <= timing.stepCount) return;
        pos += timing.stepCount;
    }
}
