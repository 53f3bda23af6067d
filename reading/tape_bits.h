// The bits of a recording, decoded exactly as the converter decodes them:
// the same edge signal, threshold and bit cells; and beside them the cells
// timed by the recording's own clock, for tapes that run fast or slow.
#pragma once

#include <cstdint>
#include <vector>

#include "tape/bit_track.h"
#include "tape/edge_signal.h"
#include "wav/byte_source.h"
#include "wav/wave_header.h"

enum class BitsOutcome { Ok, NoFrames, NoMemory };

struct RecordingBits {
    BitsOutcome outcome = BitsOutcome::Ok;
    BitTrack track;
    BitTrack timed;  // the same pulses, cells timed by the tape's own clock
    BitTrack machine;  // the same pulses, each cell timed as the Level I ROM times it
    BitTrack level2;  // the same, at 500 baud
    BitTrack level2Machine;  // at 500 baud as the Level II ROM reads it
    BitTrack level2Fall;  // the same, of the pulses as its latch sees them (falling_pulses.h)
    BitTrack highSpeed;  // a bit a cycle, at 1500 baud
    BitTrack highSpeedInverted;  // the same, the signal read upside down
    // Per bit of those two: 1 where the signal leaves it in doubt (a pulse or
    // cycle unlike its neighbours, a cell out of step).
    // The ROM's reading is in doubt only where a pulse stands out in height:
    // its timing is the machine's own.
    std::vector<std::uint8_t> level2Doubt, level2MachineDoubt, level2FallDoubt, highSpeedDoubt, highSpeedInvertedDoubt;
    bool otherSpeedsRead = false;  // the two above were read
    EdgeResult edges{kEdgeStatsStart, 0};
    std::uint32_t rate = 0;
};

// Reads the samples after an accepted header (the source stands at the first
// sample byte) and decodes them; an observer sees the sample data on the way.
// With `otherSpeeds`, the 500 and 1500-baud cells too.
RecordingBits decodeRecordingBits(ByteSource& source, const WaveHeader& header,
                                  const SampleObserver* observer = nullptr, bool otherSpeeds = true);

// The 500 and 1500-baud cells, from the samples again (the source stands at
// the first sample byte); false when the buffers cannot be had.
bool decodeOtherSpeeds(ByteSource& source, const WaveHeader& header, RecordingBits& bits);

// Cells the converter's reading gives outside every good program, past which
// a recording is read at the other speeds too, and how far around a program.
constexpr std::size_t kOtherSpeedsCells = 64;
constexpr double kOtherSpeedsMargin = 0.5;

// Whether the Level I reading leaves anything unexplained: no program, one
// whose leader keeps no Level I cell, or pulses outside the programs.
struct FileReport;
bool otherSpeedsNeeded(const FileReport& report, const RecordingBits& bits);
