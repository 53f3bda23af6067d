// Level I's cassette signal at 250 baud, for reading and writing: one cell
// of 4 ms a bit, a clock pulse at each cell's start and, for a 1, a data
// pulse at mid-cell; each pulse a positive lobe and a negative lobe, square,
// then silence. Measured from castool's trs80l2 recordings with their sample
// rate halved (the relation under which they load as Level I tapes): 88
// samples a cell at 22,050 Hz (3.99 ms), the data pulse 44 samples in, each
// lobe 6 samples (0.272 ms) at full scale. The reader's windows (1/551 s to
// 1/408 s after a clock pulse, the next search from 1/275 s) are in
// bit_decoder.h; a cell of 4 ms puts the data pulse at 2 ms, within them.
#pragma once

// One bit cell.
constexpr double kSignalCellSeconds = 0.004;
// The data pulse of a 1, from the cell's start.
constexpr double kSignalDataSeconds = 0.002;
// Each lobe of a pulse: positive first, then negative.
constexpr double kSignalLobeSeconds = 0.000272;

// The speeds a Level I machine loads, with a little to spare: 200 to 330
// bit/s, as decks run fast or slow.
constexpr double kSlowestBitRate = 190;
constexpr double kFastestBitRate = 345;
// The speeds whose cells the converter's fixed windows read: a data pulse
// at mid-cell within 1/551 to 1/408 s, the next clock pulse after 1/275 s.
constexpr double kConverterSlowest = 205;
constexpr double kConverterFastest = 272;

// A lone spacing of a cell and a half, give or take this part of a cell,
// between cells in step is a pause (castool writes one after the sync
// byte): the clock came late, no cell was lost.
constexpr double kPauseCells = 1.5;
constexpr double kPauseReach = 0.25;
