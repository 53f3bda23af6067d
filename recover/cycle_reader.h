// Bits of one cycle each (1500 baud), read from the samples as they stream
// by: each cycle's rise, the time to the next rise giving the bit (a 1's
// cycle is half a 0's), the cycle followed as the tape drifts. castool
// writes these cycles as square waves from full scale to full scale, whose
// steps the converter's 16-bit edge values cannot hold; so the samples are
// read here, summed over a few frames (a working rate near 11 kHz, four
// samples a 1's cycle, which smooths the hiss above it), less their mean
// over 8 ms (DC and hum), and cut into half-cycles at each pass through
// zero. A half-cycle far lower than the ones around it is a wiggle (hiss, a
// resampler's ringing) and joins them; a dip's cycles have low ones after
// them, so they are read at any depth, from the first.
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
// A cycle up to this long whose first half is a 0's or longer is a 0 held
// long (the Model III's first start bit: 0.9 to 3 ms), not a gap.
constexpr double kCycleHeld = 9;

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
    // A half-cycle: where it passed through zero, its sign, its height.
    struct Half {
        double start;
        std::int64_t height;
        int sign;
        std::uint64_t top;  // the working sample of its height
    };
    double timeOf(std::uint64_t sample) const;  // in frames
    void cut(const std::int64_t* v, std::size_t n);  // into half-cycles
    void close(Half h);
    void settle(bool last);  // judges the half-cycles held; with `last`, all
    void emit(const Half& h);
    void rise(double at, std::int64_t height);

    WorkingFormat format;
    BitTrack& track;
    std::vector<std::uint8_t>& doubt;
    WorkingBuilder<CycleReader> builder;
    bool invert;
    // The samples' mean over `window` around each, taken off it.
    static constexpr std::size_t kLevelRing = 256;
    std::uint64_t window;
    std::int32_t raw[kLevelRing] = {};
    std::int64_t rawSum = 0;
    std::uint64_t fed = 0;               // working samples taken in
    // The recent peak is taken over blocks of working samples (some 6 ms),
    // this one and the one before.
    static constexpr std::size_t kBlock = 64;
    std::int64_t pending[kBlock] = {};   // with their mean off, not yet cut
    std::size_t pendingCount = 0;
    std::vector<float> heights;          // of each cycle read
    std::vector<std::uint8_t> groups;    // its bit
    std::int64_t before = 0;  // the working sample before
    double peak = 0;         // recent peak of the working samples
    std::int64_t lastBlockTop = 0;
    static constexpr std::size_t kRecent = 64;
    std::int64_t recent[kRecent] = {};  // the last working samples
    std::uint64_t taken = 0;            // working samples so far
    Half now{-1, 0, 0, 0};   // the half-cycle the samples are in
    double lastZero = -1;    // where they last passed through zero towards the other sign, in frames
    // Half-cycles closed: those before `emitted` passed on, `next` the first
    // not yet judged (it waits for those after it).
    std::vector<Half> held;
    std::size_t emitted = 0, next = 1;
    Half rising{-1, 0, 0, 0};  // passed on, waiting for the half after it
    double fall = -1;          // where the last cycle's second half began
    bool afterGap = false;
    double lastRise = -1;    // the last cycle's start
    std::int64_t lastHeight = 0;  // and its height
    double unit, nominal;    // a 1's cycle, in frames
};
