// Test-side recordings with the irregular timing of real Model I and Model
// III tapes: gaps between bits, spread cells, displaced pulses, leaders that
// ramp up to speed, pulses of other shapes, and the Model III's long first
// start bit and uneven halves. The tape's bytes come as a CAS image holds
// them (at 1500 baud, the bit stream with its start bits after 0x7F).
#pragma once

#include <string>

#include "tests/support/aged_tape.h"

enum class PulseForm { Square, Sine, Clipped, ThreeLobe, Sawtooth };

struct Irregular {
    unsigned baud = 250;        // 250, 500 or 1500
    double bitRate = 0;         // 0: the baud; Level I tapes run 180-350 bit/s
    double speed = 1.0;         // above 1: the tape plays fast
    double rate = 44100;
    unsigned bits = 16;
    unsigned seed = 1;
    // Model I: a cell's clock pulse, and for a 1 its data pulse.
    PulseForm form = PulseForm::Square;
    double pulseSeconds = 0;        // the whole pulse; 0: 0.5 ms at 250 baud, 0.27 at 500
    double clockToDataLo = 0, clockToDataHi = 0;  // 0: half a cell
    double cellLo = 0, cellHi = 0;  // each cell's length in seconds, spread at random; 0: nominal
    double byteStretch = 0;         // up to this much longer after each byte
    double gapChance = 0, gapLo = 0, gapHi = 0;  // silence after a bit
    double gapEvery8 = 0;           // silence after every 8th cell
    double displaceChance = 0, displaceLo = 0, displaceHi = 0;  // single pulses moved, either way
    double leaderRampFrom = 0;      // the leader's first cell, ramping to the nominal one
    double syncPause = -1;          // silence after the sync byte; -1: the ROM's (1 ms at 500, none at 250)
    // Model III, 1500 baud: a cycle a bit.
    double zeroSeconds = 0, oneSeconds = 0, startSeconds = 0;  // 0: castool's 2 and 1 units of 16/44100
    double highShare = 0.5;         // of each cycle, the first half's part
    double firstStart = 0;          // the first start bit after the sync byte, a cycle this long
    bool firstStartHighOnly = false; // ... made long in its high half only
    bool tailless = false;          // nothing after the last cycle
    // The chain: level, polarity, band, hiss, dips.
    double amplitude = 0.45;       // of each lobe: a fall from one to the other stays within 16 bits
    bool inverted = false;
    double bandLow = 0, bandHigh = 0;   // a steep band-pass, in Hz
    double hiss = 0;
    double dipEvery = 0;                // a dip to a fifth over 3-4 cells every this many seconds
};

// The recording of `tape` (a CAS image's bytes) drawn so.
Signal drawIrregular(const Bytes& tape, const Irregular& how);

// Settings from words key=value (the names of the fields above, form=sine and
// so on); false with `error` set on a word it does not know.
bool parseIrregular(const std::string& word, Irregular& how, std::string& error);
