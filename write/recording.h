// Level I's cassette signal written as samples: silence, and tape bytes as
// bit cells, each cell's start computed from its index so that a side of
// any length keeps time to the sample; and the canonical WAV header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SignalFormat {
    std::uint32_t rate = 44100;
    unsigned bits = 16;  // 16 (signed) or 8 (unsigned)
    int peak = 16383;    // each lobe's height, in the samples' own scale
};

// Each lobe's height for a level in dB below full scale. In 16 bits at most
// half scale: the fall from one lobe to the other stays within 16 bits,
// which the converter needs.
int peakForLevel(double levelDb, unsigned bits);

// A tape speed's pulses: a clock pulse a cell, a data pulse for a 1; and
// the silence after the sync byte that ends the leader.
struct PulseShape {
    unsigned baud;
    double dataSeconds, lobeSeconds;
    double syncPauseSeconds;
};
extern const PulseShape kLevel1Pulses, kLevel2Pulses;

// Samples of `cells` bit cells at `rate`: the start of the cell after them.
std::uint64_t cellsSamples(std::uint64_t cells, std::uint32_t rate, unsigned baud = 250);
std::uint64_t secondsSamples(double seconds, std::uint32_t rate);
// Samples of a tape's bytes at a pulse speed: its cells, and the pause after its sync byte.
std::uint64_t pulsesSamples(const std::uint8_t* bytes, std::size_t count, std::uint32_t rate, const PulseShape& shape);
// Samples of a 1500-baud image's bytes: a cycle a bit, and the pause after its sync byte.
std::uint64_t cyclesSamples(const std::uint8_t* bytes, std::size_t count, std::uint32_t rate);

// Takes samples as bytes, in order.
struct SampleSink {
    void* context;
    bool (*write)(void* context, const std::uint8_t* bytes, std::size_t count);
};

struct SignalWriter {
    SignalFormat format;
    SampleSink sink;
    std::vector<std::uint8_t> buffer = {};
    std::uint64_t samples = 0;  // written so far
    bool failed = false;

    void silence(std::uint64_t count);
    // The bits of `bytes`, most significant first, a cell each from here on.
    void tape(const std::uint8_t* bytes, std::size_t count, const PulseShape& shape = kLevel1Pulses);
    // The bits of a 1500-baud image (its 0x55 leader, its sync byte 0x7F,
    // then its bit stream), a square cycle each, with the pause after the
    // sync byte, as castool writes them.
    void cycles(const std::uint8_t* bytes, std::size_t count);
    bool finish();

private:
    // Room for `count` more samples at the buffer's end, silent (or, when the
    // caller writes every byte, as it comes); flushed first when full.
    std::uint8_t* room(std::size_t count, bool silent = true);
    void square(std::uint8_t* at, std::uint64_t high, std::uint64_t length) const;
};

// The 44-byte header of a mono PCM WAV file of `samples` samples.
std::vector<std::uint8_t> waveHeader(const SignalFormat& format, std::uint64_t samples);
