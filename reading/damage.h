// The faults of each bad program of a recording, where its break lies, and
// whether its bits were lost: from the exact decoding's cells and, when the
// recording can be read again, the samples under them.
#pragma once

#include <cstdint>
#include <functional>

#include "reading/tape_report.h"
#include "tape/bit_track.h"
#include "wav/byte_source.h"
#include "wav/wave_header.h"

// A source of the recording's sample data from its first frame on, or
// false when it cannot be read again (a pipe).
using SampleRewind = std::function<bool(ByteSource& source)>;

// Fills the faults and lostCells of every program of the report that
// the exact decoding left bad.
// `timed` holds the cells timed by the tape's own clock, for the programs read from them.
void placeFaults(FileReport& report, const BitTrack& track, const BitTrack& timed, const WaveHeader& header, int threshold,
                 const SampleRewind& rewind);
