// Test-side recordings of tapes as forty-year-old cassettes play them back:
// each pulse a short positive and negative lobe, band-limited, at a speed
// that may be off or wobble, and the faults of aged tapes and recorders laid
// over them. Signals are in full scale 1.0 until they are written as WAV.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/tape_synth.h"

using Signal = std::vector<double>;

struct Playback {
    double rate = 44100;
    double amplitude = 0.4;    // of each lobe
    double speed = 1.0;        // above 1: the recorder runs fast
    double wobbleDepth = 0;    // part of the speed, e.g. 0.03
    double wobbleHz = 0.5;
    double bandwidthHz = 6000; // a worn tape's high end
    bool decaying = false;     // each pulse a sharp step and a slow return, not two lobes
    // castool's pulses (trs80l2 at half its rate): a cell of 88 samples at
    // 22,050 Hz (3.991 ms), square lobes of 6 samples at full width, and a
    // pause of half a cell after the sync byte; drawn as a resampler draws
    // them, each sample the mean of the square over it.
    bool castool = false;
    // 250: Level I; 500: Level II, the same pulses at twice the rate; 1500:
    // the Model III's high speed, a square cycle a bit (the tape's bytes
    // then a 1500-baud image: 0x55 leader, 0x7F, the bit stream).
    unsigned baud = 250;
};

// castool's cell, data pulse, lobe and pause after the sync byte, in seconds.
constexpr double kCastoolCell = 88.0 / 22050, kCastoolLobe = 6.0 / 22050, kCastoolPause = 44.0 / 22050;

// The tape's bytes, most significant bit first, after `leadSeconds` of silence.
Signal playTape(const Bytes& tape, const Playback& playback, double leadSeconds = 0.3);

void invert(Signal& s);
// A one-sample spike and its ring, or with `seconds`, a flat-topped click that long.
void addClick(Signal& s, double rate, double atSeconds, double height, double seconds = 0);
void clip(Signal& s, double gain, double limit);
void addNoise(Signal& s, double rate, double level, unsigned seed, double bandHz = 0);  // white, or band-limited
void addPinkNoise(Signal& s, double level, unsigned seed);  // 1/f, `level` its RMS
void addHum(Signal& s, double rate, double level, double hz = 50);
void addDc(Signal& s, double offset);
void dropout(Signal& s, double rate, double atSeconds, double seconds, double factor);
// The same with ramps of `rampSeconds` down into it and up out of it.
void dip(Signal& s, double rate, double atSeconds, double seconds, double factor, double rampSeconds);
// Clicks of mixed sign at random places, `perSecond` of them a second on
// average, each from `low` to `high` in height.
void crackle(Signal& s, double rate, double perSecond, double low, double high, unsigned seed);
// A recorder's level control pulled down by `db` at `atSeconds` (by a click
// there, say), coming back to its level over `seconds`, even in dB.
void levelControl(Signal& s, double rate, double atSeconds, double db, double seconds);
void lowpass(Signal& s, double rate, double hz);   // one pole
void highpass(Signal& s, double rate, double hz);  // one pole: a phase shift too
void scale(Signal& s, double gain);

// A canonical WAV file, the signal clipped to full scale: 16-bit signed or 8-bit unsigned.
Bytes agedWav(const Signal& s, double rate, unsigned bits = 16);
// The same of two channels, 16-bit; the shorter padded with silence.
Bytes agedStereoWav(const Signal& left, const Signal& right, double rate);
