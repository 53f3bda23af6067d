// Where a program found in a track of bits lies on the tape, and the bit
// rate its leader keeps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "reading/tape_report.h"
#include "tape/bit_track.h"

// Where a program found in `track` lies: from the first zero bit of its
// leader to the end of its last cell.
Span programSpan(const BitTrack& track, const Program& p, std::uint32_t rate);

// Just past the last cell of the pulses that go on from bit `from`: at the
// first gap in them longer than a leader's, or the track's end.
std::size_t cellsEnd(const BitTrack& track, std::size_t from, std::uint32_t rate);

// The bit rate a program's leader keeps, from the clock pulses of its last
// cells before the sync byte; 0 when too few.
double leaderBitRate(const BitTrack& track, std::size_t syncBit, std::uint32_t rate);
