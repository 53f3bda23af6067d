// The Model I Level II (and Model III low-speed) cassette signal at 500
// baud: Level I's pulses at twice the rate. A cell of 2 ms, a clock pulse at
// its start and, for a 1, a data pulse 1 ms in; bytes most significant bit
// first; a leader of zero bytes, the sync byte 0xA5, and a pause of about
// 1 ms after it. castool's cell is 88 samples at 44,100 Hz (1.995 ms).
#pragma once

// One bit cell.
constexpr double kLevel2CellSeconds = 0.002;
// The data pulse of a 1, from the cell's start.
constexpr double kLevel2DataSeconds = 0.001;
// Each lobe of a pulse: castool's 6 samples at 44,100 Hz.
constexpr double kLevel2LobeSeconds = 0.000136;
// The speeds a Level II machine loads, with a little to spare.
constexpr double kLevel2SlowestBitRate = 400;
constexpr double kLevel2FastestBitRate = 650;
// The silence the ROM leaves after the sync byte while it works out the
// name (1.16 ms from the Level II ROM's CSAVE, 1.04 from the Model III's): a
// reader that has just printed its stars needs it.
constexpr double kLevel2SyncPauseSeconds = 0.00116;
// Nominal bit rate, as the report names the speed.
constexpr unsigned kLevel2Baud = 500;
