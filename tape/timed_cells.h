// Bit cells timed by the recording's own clock: the cell measured on each
// leader and followed from clock pulse to clock pulse as the tape drifts.
// The converter's windows are fixed to a cell of 4 ms; a tape that runs
// fast or slow (Level I machines load 200 to 330 bit/s) falls out of them.
// Same edge signal and threshold as the converter: only the timing differs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "tape/edge_signal.h"
#include "tape/level1_signal.h"
#include "tape/pulse_speed.h"
#include "tape/pulse_cursor.h"

// The data pulse is looked for from this part of the cell to that; the next
// clock pulse from kTimedNext on. A pulse's own lobes rise again some 0.5 ms
// after it, within a fifth of the shortest cell.
constexpr double kTimedDataFrom = 0.3, kTimedDataTo = 0.7, kTimedNext = 0.75;
// How fast the cell follows the clock-to-clock spacing.
constexpr double kTimedGain = 1.0 / 8;
// A spacing this many cells long is a gap: the cell is measured again after it.
constexpr double kTimedGapCells = 2.5;
// Leader spacings that agree this closely give the cell.
constexpr double kTimedAgree = 0.06;
// Leader cells measured before the clock is taken.
constexpr int kTimedLeaderCells = 4;


// The walk: sink.bit(clock, bit) for each cell, in order, as decodeCells does.
template <typename Sink>
void decodeTimedCells(const EdgeSignal& signal, std::int16_t pulseThreshold, std::uint32_t rate, Sink& sink,
                      const PulseSpeed& speed = kLevel1Speed) {
    const double shortest = rate / speed.fastest, longest = rate / speed.slowest;
    // Fewer than 8 frames a cell leave no window to look in.
    if (shortest < 8) return;
    const bool steady = signal.steadyValue <= pulseThreshold;
    PulseCursor reader{signal, pulseThreshold, steady};
    PulseCursor ahead{signal, pulseThreshold, steady};  // measures leaders, ahead of the reader
    const std::size_t entryCount = std::min(signal.entryCount, signal.storedCount);
    const double nominal = rate * speed.cellSeconds;
    double period = nominal;
    bool locked = false;
    std::size_t measuredTo = 0;  // `ahead` was asked this far
    std::size_t pos = 0;
    for (;;) {
        const std::size_t clock = reader.firstPulse(pos, entryCount);
        if (clock >= entryCount) return;
        if (!locked && clock >= measuredTo) {
            // The leader: clock pulses a cell apart, every bit a 0.
            std::size_t at = clock, next = clock;
            double first = 0;
            bool agree = true;
            for (int k = 0; k < kTimedLeaderCells && agree; ++k) {
                const auto from = static_cast<std::size_t>(static_cast<double>(at) + 0.6 * shortest);
                next = ahead.firstPulse(std::max(from, measuredTo), entryCount);
                measuredTo = std::max(measuredTo, from);
                const double spacing = static_cast<double>(next) - static_cast<double>(at);
                if (next >= entryCount || spacing < 0.95 * shortest || spacing > 1.05 * longest) agree = false;
                else if (k == 0) first = spacing;
                else if (spacing < (1 - kTimedAgree) * first || spacing > (1 + kTimedAgree) * first) agree = false;
                at = next;
            }
            if (agree) {
                locked = true;
                period = static_cast<double>(at - clock) / kTimedLeaderCells;
            }
        }
        const double p = locked ? period : nominal;
        const auto windowFrom = clock + static_cast<std::size_t>(kTimedDataFrom * p);
        const auto windowTo = clock + static_cast<std::size_t>(kTimedDataTo * p) + 1;
        if (windowTo > entryCount) return;
        const std::size_t data = reader.firstPulse(windowFrom, windowTo);
        const unsigned bit = data != windowTo;
        sink.bit(clock, bit);
        // A sink that judges its cells sees where their pulses lie.
        if constexpr (requires { sink.cell(clock, data, bit, p); }) sink.cell(clock, data, bit, p);
        pos = clock + static_cast<std::size_t>(kTimedNext * p);
        if (!locked) continue;
        // The next clock pulse, for the cell's length.
        const std::size_t next = reader.firstPulse(pos, entryCount);
        if (next >= entryCount) return;
        const double spacing = static_cast<double>(next - clock);
        if (spacing > kTimedGapCells * period) {
            locked = false;
        } else if (spacing < 1.3 * period) {
            period = std::clamp(period + (spacing - period) * kTimedGain, shortest, longest);
        }
        // A pause (a cell and a half) keeps the cell as it is.
    }
}
