// Pulses as the machine's cassette latch sees them: where the signal falls
// through a level below zero, once a pulse. The edge signal sees a pulse at
// each steep rise: on a quiet 8-bit tape played through a steep band-pass,
// at the pulse's steep return from its negative lobe and in the hiss as
// well; the latch, and this, see neither. The level is a part of the recent
// pulses' depth, so it follows the tape's own level; the samples' mean over
// a few milliseconds is taken off first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wav/wave_header.h"

// The fall that is a pulse, as a part of the recent depth; a rise back above
// the half of it ends the pulse.
constexpr double kFallLevel = 0.35;
// The recent depth halves over this many seconds; falls under this part of
// full scale are never pulses.
constexpr double kFallMemorySeconds = 0.003, kFallFloor = 0.02;
// The mean taken off, over this many seconds.
constexpr double kFallMeanSeconds = 0.008;

struct FallingPulses {
    std::vector<std::uint32_t> at;  // the frame where each pulse fell through the level
    std::vector<float> steep;       // each pulse's steepest fall from one frame to the next

    // The steepest fall of the pulse that fell at `frame`: a click falls far
    // more steeply than a pulse, however deep.
    float steepAt(std::size_t frame) const;
    // The first pulse at or after `from` before `end`, else `end`; asked
    // for places that never move back.
    std::size_t next = 0;
    std::size_t firstPulse(std::size_t from, std::size_t end) {
        while (next < at.size() && at[next] < from) ++next;
        return next < at.size() && at[next] < end ? at[next] : end;
    }
};

// Sees the sample data as the edge pass reads it (8 or 16 bits, one or two
// channels, added) and finds its falling pulses.
struct FallDetector {
    FallDetector(const WaveFormat& format, FallingPulses& out);
    void see(const std::uint8_t* bytes, std::size_t count);

private:
    void take(double x);
    FallingPulses& out;
    unsigned width, channels;
    std::vector<std::uint8_t> carry;  // a frame split between two pieces
    double mean = 0, meanGain, depth = 0, decay, floor;
    bool inPulse = false;
    double deepest = 0;
    double before = 0, lastFall = 0, steepest = 0;  // the sample before, the fall into it, the pulse's steepest
    std::uint64_t frame = 0;
};
