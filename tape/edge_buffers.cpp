/*
 * Obtains the three blocks in turn with malloc, each only if the one before is there, and empties
 * the whole set if one fails.
 */
#include "tape/edge_buffers.h"

#include <cstddef>

#include "platform/platform.h"
#include "tape/edge_signal.h"

namespace {

template <typename T>
Block<T> allocate(std::uint64_t bytes) {
    if (bytes > SIZE_MAX) return nullptr;
    // malloc(0) may return null, which would pass for a failure.
    const std::size_t size = bytes ? static_cast<std::size_t>(bytes) : 1;
    Block<T> block(static_cast<T*>(std::malloc(size)));
    if (block) adviseLargeBuffer(block.get(), size);
    return block;
}

}  // namespace

bool allocateEdgeBuffers(EdgeBuffers& buffers, std::uint32_t dataSize, std::uint64_t frameCount) {
    buffers.samples = allocate<std::uint8_t>(dataSize);
    if (buffers.samples && frameCount > 0) buffers.edges = allocate<std::int16_t>(edgeBufferBytes(frameCount));
    // The map of kept blocks: one bit per block of entries, beside the EdgeBuffer.
    if (buffers.edges) buffers.keptBlocks = allocate<std::uint64_t>(8 * std::uint64_t{keptMapWords(frameCount - 1)});
    // Asked for last, so with buffers that start empty it stands for all three.
    if (buffers.keptBlocks) return true;
    buffers = {};
    return false;
}
