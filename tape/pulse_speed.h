// A speed of tape whose cells are a clock pulse and, for a 1, a data pulse
// at mid-cell (Level I at 250 baud, Level II at 500): the bit rates machines
// load it at, and its nominal cell.
#pragma once

#include "tape/level1_signal.h"
#include "tape/level2_signal.h"

struct PulseSpeed {
    double slowest, fastest;  // bit/s
    double cellSeconds;
};
constexpr PulseSpeed kLevel1Speed{kSlowestBitRate, kFastestBitRate, kSignalCellSeconds};
constexpr PulseSpeed kLevel2Speed{kLevel2SlowestBitRate, kLevel2FastestBitRate, kLevel2CellSeconds};
