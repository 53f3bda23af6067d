// The pulses of a kept-block edge signal, found in order by one cursor.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "tape/edge_signal.h"
#include "tape/pulse_mask.h"

// The pulses of the edge signal in order. The decoder asks for the first
// pulse at or after a place that never moves back (clock search, window,
// next clock search), so one cursor walks the kept blocks once: `next` is
// the first stored pulse at or after the last place asked for.
struct PulseCursor {
    const EdgeSignal& signal;
    std::int16_t threshold;
    bool steadyIsPulse;
    std::size_t storedBlocks = (signal.storedCount + kBlockEntries - 1) / kBlockEntries;
    std::size_t block = 0;  // the block `mask` belongs to
    std::size_t slot = 0;   // where the next kept block lies in `packed`
    unsigned mask = 0;      // its pulses not yet passed
    std::size_t next = 0;
    bool exhausted = false;  // no stored pulse is left

    PulseCursor(const EdgeSignal& s, std::int16_t t, bool steady) : signal(s), threshold(t), steadyIsPulse(steady) {
        loadFrom(0);
        if (!exhausted) advance(0);
    }

    // Loads the first kept block at or after b, or marks the stored pulses done.
    void loadFrom(std::size_t b) {
        while (b < storedBlocks) {
            const std::uint64_t word = signal.keptBlocks[b / kWordBlocks] >> (b % kWordBlocks);
            if (word) {
                b += static_cast<std::size_t>(std::countr_zero(word));
                break;
            }
            b = (b / kWordBlocks + 1) * kWordBlocks;
        }
        if (b >= storedBlocks) {
            exhausted = true;
            return;
        }
        block = b;
        const std::int16_t* entries = signal.packed + slot++ * kBlockEntries;
        const std::size_t count = std::min(kBlockEntries, signal.storedCount - b * kBlockEntries);
        mask = count == kBlockEntries ? pulseMask8(entries, threshold) : pulseMaskPortable(entries, count, threshold);
    }

    // Moves `next` to the first stored pulse at or after `from`. Kept blocks
    // wholly before `from` are stepped over one by one: each is visited once
    // in the whole walk.
    void advance(std::size_t from) {
        for (;;) {
            const std::size_t first = block * kBlockEntries;
            if (from >= first + kBlockEntries) mask = 0;
            else if (from > first) mask &= ~0u << (from - first);
            if (mask) {
                next = first + static_cast<std::size_t>(std::countr_zero(mask));
                return;
            }
            loadFrom(block + 1);
            if (exhausted) return;
        }
    }

    // The first pulse in [from, end), or end when there is none.
    std::size_t firstPulse(std::size_t from, std::size_t end) {
        if (!exhausted && next < from) advance(from);
        if (!exhausted) return next < end ? next : end;
        // No stored pulse from here on; the steady entries are all pulses or none.
        const std::size_t steady = std::max(from, signal.storedCount);
        return steady < end && steadyIsPulse ? steady : end;
    }
};
