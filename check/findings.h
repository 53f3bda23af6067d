// What a file's bits hold, as a report: every program found, where it lies,
// and what is worth saying when none is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/report.h"
#include "check/tape_bits.h"

FileReport recordingFindings(const std::string& name, const RecordingBits& bits);
FileReport imageFindings(const std::string& name, const std::vector<std::uint8_t>& image);
