// The straightforward conversion, kept as the reference the fast paths are
// held to: every edge value in a full buffer (missing frames filled in as
// copies of the last full frame), one threshold, the decoder walking entry
// by entry, one pushBit per bit.
#pragma once

#include <cstdint>
#include <vector>

#include "tape/edge_signal.h"
#include "tests/support/tape_synth.h"
#include "wav/wave_header.h"

struct Conversion {
    Bytes image;
    std::int16_t edgeMin, edgeMax, pulseThreshold;
    bool operator==(const Conversion&) const = default;
};

// Every entry of frameCount frames, of which the first bytes of `data`
// hold the ones the file holds.
std::vector<std::int16_t> referenceEdges(const Bytes& data, std::size_t frameCount, const WaveFormat& format);

// The bits of a full edge buffer through the plain decoder and framer.
Bytes referenceDecode(const std::vector<std::int16_t>& edges, std::int16_t threshold, std::uint32_t rate);

// A data chunk of dataSize bytes of which `data` is what the file holds.
Conversion referenceConversion(const Bytes& data, std::uint32_t dataSize, const WaveFormat& format);

// The same through the program's own stages, with the given edge kernel.
Conversion fastConversion(const Bytes& data, std::uint32_t dataSize, const WaveFormat& format,
                          EdgeKernel kernel = edgeBlocks);
