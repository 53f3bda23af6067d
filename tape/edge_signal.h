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

// The edge value of entry 0 of the frames at `frames` (frame 0 against frame 1).
std::int16_t edgeValue(const std::uint8_t* frames, FrameLayout layout);

// A quarter of the steepest rise, truncated toward zero.
inline std::int16_t pulseThresholdOf(const EdgeStats& stats) { return static_cast<std::int16_t>(stats.edgeMin / 4); }

// Entries are kept in blocks; a block that cannot hold a pulse is not stored.
// A pulse on a clean tape is one steep entry: its block is what it costs.
constexpr std::size_t kBlockEntries = 8;
// Blocks per word of the kept-block map; the running threshold is renewed
// once a word.
constexpr std::size_t kWordBlocks = 64;
constexpr std::size_t kWordEntries = kBlockEntries * kWordBlocks;

// Words of the kept-block map for a given number of stored entries.
std::size_t keptMapWords(std::size_t entryCount);

// The edge buffer as the decoder reads it. Entries [0, storedCount) lie in
// blocks of kBlockEntries; only the blocks whose bit is set in keptBlocks are
// stored, one after another in `packed`, and every entry of the others lies
// above the pulse threshold. Entries [storedCount, entryCount) compare the
// last full frame with its copies: all of them hold steadyValue.
struct EdgeSignal {
    const std::int16_t* packed;
    const std::uint64_t* keptBlocks;
    std::size_t storedCount;
    std::size_t entryCount;
    std::int16_t steadyValue;
};

// Where the edge pass is, between chunks of samples.
struct EdgePass {
    std::int16_t* packed;       // the EdgeBuffer: kept blocks, front first
    std::uint64_t* keptBlocks;  // one bit per block
    std::size_t packedCount;    // entries stored
    std::size_t entriesDone;    // entries computed; a whole number of words until the last call
    EdgeStats stats;
};

// Computes `entries` entries from the frames at `frames` (entries + 1
// frames), keeping the blocks that can hold a pulse. Starts on a word.
using EdgeKernel = void (*)(const std::uint8_t* frames, FrameLayout layout, std::size_t entries,
                            EdgePass& pass);

// The plain loop: any number of entries.
void edgeBlocksPortable(const std::uint8_t* frames, FrameLayout layout, std::size_t entries, EdgePass& pass);
// The fastest kernel this processor runs: whole words only; the rest goes
// to the plain loop.
void edgeBlocks(const std::uint8_t* frames, FrameLayout layout, std::size_t entries, EdgePass& pass);
// Whether edgeBlocks uses a vector kernel here.
bool vectorKernelInUse();

// Reads the data chunk through a rolling window at the front of `samples`
// (never more of it than one chunk and a few frames) and computes the edge
// signal: `packed` needs room for frameCount - 1 entries, `keptBlocks` for
// keptMapWords(frameCount - 1) words. Frames the source cannot fill in full
// count as copies of the last full frame (as zeros when there is none).
struct EdgeSignalResult {
    EdgeResult result;
    EdgeSignal signal;
};
// Sees every byte of sample data once, in order, as it is read: a second
// pass that needs the same samples rides along instead of reading them again.
struct SampleObserver {
    void* context;
    void (*see)(void* context, const std::uint8_t* bytes, std::size_t count);
};

EdgeSignalResult readEdgeSignal(ByteSource& source, std::uint32_t dataSize, std::size_t frameCount,
                                const WaveFormat& format, std::uint8_t* samples, std::int16_t* packed,
                                std::uint64_t* keptBlocks, EdgeKernel kernel = edgeBlocks,
                                const SampleObserver* observer = nullptr);
