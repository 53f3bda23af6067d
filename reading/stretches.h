// Stretches of tape pulses in a track of bit cells: runs of cells whose
// clock pulses come at one steady spacing, as a tape's do and hiss's never
// do. What no program accounts for is reported, so that nothing on a side
// goes unsaid; the spacing tells pulses at 500 baud or faster, or a wrong
// sample rate, from a Level I side.
#pragma once

#include <cstdint>
#include <vector>

#include "tape/bit_track.h"

// The rhythm of a stretch, as the Level I cell walk sees it.
enum class Rhythm {
    LevelOne,  // a clock every 4 ms: Level I at 250 baud
    Double,    // clocks every 4 ms, every cell a 1: pulses every 2 ms, 500 baud
    Half,      // a clock every 8 ms: a Level I rhythm at half speed, 125 baud
};

struct PulseStretch {
    double from = 0, to = 0;    // seconds
    double leaderSeconds = 0;   // its longest run of zero bits
    std::size_t leaderBits = 0;
    Rhythm rhythm = Rhythm::LevelOne;
    // A sync byte after a leader that hiss leaves ones in, where the reading
    // stops (-1: none), and the addresses its header gives (none: `header` false).
    double syncSeconds = -1;
    bool header = false;
    std::uint16_t start = 0, end = 0;
};

// A stretch is at least this long, or holds a leader of kStretchLeaderBits.
constexpr double kStretchSeconds = 1.0;
constexpr std::size_t kStretchLeaderBits = 64;

// A span of the tape that a program accounts for, in seconds.
struct Span {
    double from, to;
};

// The runs of steady pulses of a track whose clocks are frames at `rate`,
// outside `taken`: pieces of stretches, for mergeStretches.
std::vector<PulseStretch> pulseStretches(const BitTrack& track, std::uint32_t rate, std::vector<Span> taken);

// The runs of one or several tracks of a recording as stretches, in tape
// order: runs that overlap or nearly meet are one.
std::vector<PulseStretch> mergeStretches(std::vector<PulseStretch> all);

// A leader with hiss in it: at most kHissOnes ones in the kHissLeaderBits
// bits before a sync byte, its own four among them (data holds twice as many).
constexpr std::size_t kHissLeaderBits = 128;
constexpr int kHissOnes = 24;

// Into each Level I stretch of `track`: its first sync byte after a leader
// with hiss in it, and the addresses after it.
void findStretchSyncs(std::vector<PulseStretch>& stretches, const BitTrack& track, std::uint32_t rate);

// What a stretch of another rhythm than Level I's most likely is, in words;
// empty for Level I.
const char* rhythmText(Rhythm rhythm);
