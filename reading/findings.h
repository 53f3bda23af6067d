// What a file's bits hold, as a report: every program found, where it lies,
// and what is worth saying when none is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reading/tape_report.h"
#include "reading/tape_bits.h"

// The stretches of pulses in these tracks of a recording that none of the
// report's programs accounts for, into the report.
void addUnread(FileReport& report, const std::vector<const BitTrack*>& tracks, std::uint32_t rate);

// Each bad Level I program of `view` whose header its bytes do not bear
// out, read with the addresses they do: its checksum holds there, and the
// header's own stand beside them, in doubt. Of a recording, its cells end
// where `track`'s pulses stop.
void repairHeaders(std::vector<CheckedProgram>& programs, const BitView& view, const BitTrack* track, std::uint32_t rate);

FileReport recordingFindings(const std::string& name, const RecordingBits& bits);
FileReport imageFindings(const std::string& name, const std::vector<std::uint8_t>& image);
