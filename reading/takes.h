// Several recordings of one side, takes of the same tape played again: each
// program is matched across the takes by its header and its order, taken
// from the takes that read it good, and one bad in every take is merged
// byte by byte from the takes whose cells there are not in doubt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reading/tape_report.h"
#include "tape/bit_track.h"

struct Take {
    const FileReport* report;
    const BitTrack* track;  // the exact decoding's cells (null for a CAS image)
    std::uint32_t rate;     // frames a second (0 for a CAS image)
};

// Tries of a merged program at most: where the takes not in doubt disagree
// about a byte, each value they give, in every combination. Each try is one
// more chance of 256 for a wrong program to pass the checksum by luck; a
// merge counts only when exactly one passes every check.
constexpr unsigned kMostMergeTries = 8;

// Whether the takes hold one side: at least half of the programs of each
// (by their start and end, in order) are the programs of the take with most.
bool sameSide(const std::vector<Take>& takes);

// The report of the side the takes hold, named after the first take: each
// program once, with the takes (1 for the first) that gave it.
FileReport mergeTakes(const std::vector<Take>& takes);
