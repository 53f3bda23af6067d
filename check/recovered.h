// The programs the recovery methods give back, merged into a recording's
// report: a program counts as recovered only when every check of the format
// holds, and where methods give different good programs at one place both
// are reported as doubtful.
#pragma once

#include <cstdint>
#include <vector>

#include "check/report.h"
#include "recover/recovery.h"

// The one value of a byte that bits under a click can take for the checksum
// to hold, tried only when every doubtful bit of a damaged program lies in
// one byte, and at most this many of them.
constexpr unsigned kMostChosenBits = 3;

// With the bits of a method whose cells under clicks are doubtful: the
// program with those bits chosen so that its checks hold, if exactly one
// choice does; otherwise the program as it was.
Program chooseDoubtfulBits(const Program& p, const MethodTrack& track);

// Whether a program may count as recovered: good, and a BASIC listing that
// looks typed.
bool passesForRecovered(const Program& p);

// Merges what the methods found into the exact report of a recording with
// `rate` frames a second; programs that stay bad are given where they break.
void mergeRecovered(FileReport& report, const std::vector<MethodTrack>& tracks, std::uint32_t rate);
