// Bit cells read as the machine's own ROM reads them at 250 and 500 baud:
// no clock is kept across the tape. Each bit waits for a pulse (its clock),
// clears the pulse latch a fixed time later, reads it a fixed time after
// that (a pulse in between makes the bit a 1), clears it again and waits
// for the next pulse, however late. A gap after a bit, a spread cell or a
// leader that ramps up to speed does not matter to it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "tape/edge_signal.h"
#include "tape/pulse_cursor.h"

// A ROM's bit reader, in seconds after the clock pulse was seen: where the
// latch is cleared (the data window opens), where it is read, and where it
// is cleared again (the next clock may come from then).
// The edge signal sees a pulse at its first rise; the machine's latch is set
// where the pulse falls, about half a pulse later: `laterSeconds` moves the
// three times by that much.
struct MachineReader {
    double clearSeconds, readSeconds, nextSeconds;
    double cellSeconds;  // the cell its machine writes
    double laterSeconds;
};

// Level I at 0F81H: 124 loops of DJNZ, the latch cleared; 248 loops, read;
// cleared again. 1,680, 4,948 and 5,038 T-states at 1.774 MHz.
constexpr MachineReader kLevel1Reader{1680 / 1774080.0, 4948 / 1774080.0, 5038 / 1774080.0, 0.004, 0.00025};
// Level II at 0241H: 65 and 118 loops; 913, 2,483 and 2,579 T-states.
constexpr MachineReader kLevel2Reader{913 / 1774080.0, 2483 / 1774080.0, 2579 / 1774080.0, 0.002, 0.000125};

// A pulse and the rise at its end span this many times `laterSeconds`.
constexpr double kMachinePulseSpans = 4;

// The walk over any pulses that give firstPulse(from, end), in places that
// never move back: sink.bit(clock, bit) for each cell, in order; a sink that
// judges its cells sees sink.cell(clock, data, bit, cell) too, the cell in
// frames. `later` moves the ROM's times; past a data pulse, the next clock
// is looked for from `tail` frames on.
template <typename Cursor, typename Sink>
void walkMachineCells(Cursor& reader, std::size_t entryCount, std::uint32_t rate, const MachineReader& rom,
                      double later, std::size_t tail, Sink& sink) {
    const auto frames = [&](double seconds) { return static_cast<std::size_t>((seconds + later) * rate); };
    const std::size_t clear = std::max<std::size_t>(1, frames(rom.clearSeconds));
    const std::size_t read = std::max(clear + 1, frames(rom.readSeconds));
    const std::size_t next = std::max(read + 1, frames(rom.nextSeconds));
    const double cell = rom.cellSeconds * rate;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t clock = reader.firstPulse(pos, entryCount);
        if (clock >= entryCount || clock + read + 1 > entryCount) return;
        const std::size_t windowEnd = clock + read + 1;
        const std::size_t data = reader.firstPulse(clock + clear, windowEnd);
        const unsigned bit = data != windowEnd;
        sink.bit(clock, bit);
        if constexpr (requires { sink.cell(clock, data, bit, cell); }) sink.cell(clock, data, bit, cell);
        pos = bit ? std::max(clock + next, data + tail) : clock + next;
    }
}

// The same over the edge signal's pulses, each seen at its first rise: the
// data pulse rises again at its end, no clock, which the latch, set at the
// pulse's fall, never sees.
template <typename Sink>
void decodeMachineCells(const EdgeSignal& signal, std::int16_t pulseThreshold, std::uint32_t rate,
                        const MachineReader& rom, Sink& sink) {
    PulseCursor reader{signal, pulseThreshold, signal.steadyValue <= pulseThreshold};
    const auto tail = static_cast<std::size_t>(kMachinePulseSpans * rom.laterSeconds * rate);
    walkMachineCells(reader, std::min(signal.entryCount, signal.storedCount), rate, rom, rom.laterSeconds, tail, sink);
}
