// Edge values: the fall of the signal from one frame to the next, and the
// one pulse threshold taken from the steepest rise of the whole recording.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wav/byte_source.h"
#include "wav/wave_header.h"

// How samples lie in the data chunk; only nChannels and wBitsPerSample count.
enum class FrameLayout { Mono8, Mono16, Stereo8, Stereo16 };

FrameLayout frameLayout(const WaveFormat& format);
// Bytes from one frame to the next: 1, 2, 2 or 4.
unsigned frameStep(FrameLayout layout);

struct EdgeStats {
    std::int16_t edgeMin;
    std::int16_t edgeMax;
};

constexpr EdgeStats kEdgeStatsStart{32767, -32768};

struct EdgeResult {
    EdgeStats stats;
    std::int16_t pulseThreshold;
};

// Entries [first, end) of the edge buffer; entry k reads frames k and k + 1.
void addEdges(const std::uint8_t* samples, FrameLayout layout, std::size_t first,
              std::size_t end, std::int16_t* edges, EdgeStats& stats);

// A quarter of the steepest rise, truncated toward zero.
std::int16_t pulseThresholdOf(const EdgeStats& stats);

// The whole pass over frameCount frames held in memory.
EdgeResult buildEdges(const std::uint8_t* samples, std::size_t frameCount, const WaveFormat& format,
                      std::int16_t* edges);

// Reads dataSize bytes from the source into samples and computes the edges
// chunk by chunk as they arrive. Frames the source cannot fill in full count
// as copies of the last full frame (as zeros when there is none).
EdgeResult readAndBuildEdges(ByteSource& source, std::uint32_t dataSize, std::size_t frameCount,
                             const WaveFormat& format, std::uint8_t* samples, std::int16_t* edges);
