#include "tape/bit_decoder.h"

#include <algorithm>
#include <bit>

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

    bool kept(std::size_t b) const { return (signal.keptBlocks[b / kWordBlocks] >> (b % kWordBlocks)) & 1u; }

    // Kept blocks in [from, to).
    std::size_t countKept(std::size_t from, std::size_t to) const {
        std::size_t n = 0;
        while (from < to) {
            const std::size_t bit = from % kWordBlocks;
            const std::size_t take = std::min(kWordBlocks - bit, to - from);
            std::uint64_t word = signal.keptBlocks[from / kWordBlocks] >> bit;
            if (take < kWordBlocks) word &= (std::uint64_t{1} << take) - 1;
            n += static_cast<std::size_t>(std::popcount(word));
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

    // The first kept block at or after b, below `limit` blocks; limit if none.
    std::size_t nextKept(std::size_t b, std::size_t limit) const {
        while (b < limit) {
            const std::uint64_t word = signal.keptBlocks[b / kWordBlocks] >> (b % kWordBlocks);
            if (word) return std::min(limit, b + static_cast<std::size_t>(std::countr_zero(word)));
            b = (b / kWordBlocks + 1) * kWordBlocks;
        }
        return limit;
    }

    // The first pulse in [from, end), or end when there is none.
    std::size_t firstPulse(std::size_t from, std::size_t end) {
        const std::size_t stored = std::min(end, signal.storedCount);
        const std::size_t storedBlocks = (signal.storedCount + kBlockEntries - 1) / kBlockEntries;
        std::size_t i = from;
        while (i < stored) {
            std::size_t b = i / kBlockEntries;
            if (!kept(b)) {
                // No entry of a block left out is a pulse.
                b = nextKept(b + 1, storedBlocks);
                i = b * kBlockEntries;
                continue;
            }
            const std::int16_t* entries = storedBlock(b);
            const std::size_t first = b * kBlockEntries;
            const std::size_t blockEnd = std::min(stored, first + kBlockEntries);
            for (; i < blockEnd; ++i) {
                if (entries[i - first] <= threshold) return i;
            }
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
