// Test-side recordings of whole cassette sides: programs recorded by the
// test recorder one after another, with silence, hiss or a pop between
// them, as 16-bit mono samples.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/tape_synth.h"

struct Side {
    std::uint32_t rate = 44100;
    std::vector<int> samples;  // 16-bit range

    void program(const Bytes& tape);       // the test recorder's pulses
    void silence(double seconds);
    void hiss(double seconds, int amplitude, unsigned seed);  // uniform noise
    void pop(int height);                  // one sample far from the rest
    double seconds() const { return static_cast<double>(samples.size()) / rate; }
    Bytes wav() const;                     // a canonical WAV file, samples clipped to 16 bits
};
