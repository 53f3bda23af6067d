// The programs the recovery methods give back, merged into a recording's
// report: a program counts as recovered only when every check of the format
// holds, and where methods give different good programs at one place both
// are reported as doubtful.
#pragma once

#include <cstdint>
#include <vector>

#include "reading/tape_report.h"
#include "recover/recovery.h"

// Bits in doubt that are tried the other way, at most: a damaged program's
// bits in doubt (of the flywheel: each decision near its edge, a coasted
// cell where nothing stood out; of the clicks method: the cells under a
// click), in every combination, 7 tries, only when no more of its bits are
// in doubt. Each try is one more chance of 256 for a wrong program to pass
// the 8-bit checksum by luck: a choice counts only when exactly one passes
// every check.
constexpr unsigned kMostChosenBits = 3;

// With the bits of a method that marks its doubtful cells: the program with
// those bits chosen so that its checks hold, if exactly one choice does;
// otherwise the program as it was. A doubt in the header leaves it as it was.
Program chooseDoubtfulBits(const Program& p, const MethodTrack& track);

// The methods whose doubtful bits are chosen: clicks cut out, the flywheel.
inline bool choosesBits(const RecoveryMethod& m) { return m.cutClicks || m.flywheel; }

// Whether two programs hold the same bytes: compared where methods or takes disagree.
bool sameProgram(const Program& a, const Program& b);

// Whether a program may count as recovered: good, and a BASIC listing that
// looks typed.
bool passesForRecovered(const Program& p);

// Merges what the methods found into the exact report of a recording with
// `rate` frames a second; programs that stay bad are given where they break.
void mergeRecovered(FileReport& report, const std::vector<MethodTrack>& tracks, std::uint32_t rate);

// A report left with no program names every method that ran, once each.
void sayNoneRecovered(FileReport& report, const std::vector<MethodTrack>& tracks);
