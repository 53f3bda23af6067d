// Bits of one cycle each (1500 baud), read from the samples as they stream
// by: each cycle's rise through zero, the time to the next rise giving the
// bit (a 1's cycle is half a 0's). castool writes these cycles as square
// waves from full scale to full scale, whose steps the converter's 16-bit
// edge values cannot hold; so the samples are read here, summed over a few
// frames (a working rate near 11 kHz, four samples a 1's cycle), and the
// rises found with a hysteresis of 0.3 of the recent peak, each timed where
// it passes half of that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "recover/working_signal.h"
#include "tape/bit_track.h"
#include "wav/wave_header.h"

// Spacings under this many 1's cycles are a 1; under kCyclePaused a 0; up to
// kCycleGap a 1 with a pause after it (castool's, after the sync byte,
// which ends in a 1); longer ones are a gap.
constexpr double kCycleSplit = 1.5, kCyclePaused = 2.6, kCycleGap = 4.5;

struct CycleReader {
    // Each bit's doubt goes to `doubt`: 1 for a cycle whose length lies near
    // the split, or whose height stands far from its neighbours'.
    // With `inverted`, the signal is read upside down: a recorder that
    // inverts puts each cycle's rise at its middle.
    CycleReader(const WaveFormat& format, BitTrack& out, std::vector<std::uint8_t>& doubt, bool inverted = false);
    // Sample data, in order, in pieces of any size.
    void see(const std::uint8_t* bytes, std::size_t count);
    // Working samples, in order: what `see` makes of the sample data.
    void take(const std::int32_t* values, std::size_t count);
    // After the last samples: each cycle's height judged against its neighbours'.
    void finish();

private:
    void rise(double at);

    WorkingFormat format;
    BitTrack& track;
    std::vector<std::uint8_t>& doubt;
    WorkingBuilder<CycleReader> builder;
    bool invert;
    double highPass;                 // the high-pass's gain a working sample
    double level = 0;                // what it takes off: the running DC
    std::int64_t top = 0;            // the highest sample of the cycle so far
    std::vector<float> heights;          // of each cycle read
    std::vector<std::uint8_t> groups;    // its bit
    std::uint64_t frames = 0;  // taken so far
    std::int64_t before = 0;  // the working sample before
    double peak = 0;         // recent peak of the working samples
    std::int64_t lastBlockTop = 0;
    int side = 0;            // -1 below the hysteresis, +1 above it
    double lastZero = -1;    // the last rise through half the hysteresis, in frames
    double lastRise = -1;    // the last cycle's start
    double unit, nominal;    // a 1's cycle, in frames
};
