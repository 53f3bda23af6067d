// What a file's bits hold, as a report: every program found, where it lies,
// and what is worth saying when none is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reading/tape_report.h"
#include "reading/tape_bits.h"

// Where a program found in `track` lies: from the first zero bit of its
// leader to the end of its last cell.
Span programSpan(const BitTrack& track, const Program& p, std::uint32_t rate);

// The bit rate a program's leader keeps, from the clock pulses of its last
// cells before the sync byte; 0 when too few.
double leaderBitRate(const BitTrack& track, std::size_t syncBit, std::uint32_t rate);

// The stretches of pulses in these tracks of a recording that none of the
// report's programs accounts for, into the report.
void addUnread(FileReport& report, const std::vector<const BitTrack*>& tracks, std::uint32_t rate);

FileReport recordingFindings(const std::string& name, const RecordingBits& bits);
FileReport imageFindings(const std::string& name, const std::vector<std::uint8_t>& image);
