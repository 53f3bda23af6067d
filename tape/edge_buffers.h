// The two large buffers of a decoding run, asked for in order: the
// SampleBuffer (the data chunk's size), then the EdgeBuffer with its map of
// kept blocks. Only the front of the SampleBuffer is ever touched.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
template <typename T>
using Block = std::unique_ptr<T[], FreeDeleter>;

struct EdgeBuffers {
    Block<std::uint8_t> samples;
    Block<std::int16_t> edges;
    Block<std::uint64_t> keptBlocks;
};

// Bytes asked for the EdgeBuffer: two per entry. Wraps when frameCount is
// 0, which makes the request fail.
inline std::uint64_t edgeBufferBytes(std::uint64_t frameCount) { return 2 * frameCount - 2; }

// All three, or false with whatever was obtained released. A request of zero
// bytes still yields a block; one beyond the address space fails like any other.
bool allocateEdgeBuffers(EdgeBuffers& buffers, std::uint32_t dataSize, std::uint64_t frameCount);
