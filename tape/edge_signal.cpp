#include "tape/edge_signal.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"
#include "tape/edge_kernel_avx2.h"
#include "tape/edge_kernel_simd128.h"

namespace {

// Bytes read per chunk: the rolling window stays in cache while its edges
// are computed.
constexpr std::size_t kReadChunk = 1u << 20;

inline int sample16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// Entry k of each layout, before it is cut to 16 bits.
inline int edgeOf(const std::uint8_t* s, std::size_t k, FrameLayout layout) {
    switch (layout) {
        case FrameLayout::Mono8: return s[k] - s[k + 1];
        case FrameLayout::Mono16: return sample16(s + 2 * k) - sample16(s + 2 * k + 2);
        // Only the left sample of frame k takes part, counted twice.
        case FrameLayout::Stereo8: return 2 * s[2 * k] - (s[2 * k + 2] + s[2 * k + 3]);
        case FrameLayout::Stereo16: {
            const std::uint8_t* f = s + 4 * k;
            return (2 * sample16(f) - sample16(f + 4) - sample16(f + 6)) / 2;
        }
    }
    return 0;
}

// One layout's plain loop over `entries` entries from a word's start, blocks
// kept as in edge_signal.h.
template <FrameLayout layout>
void portableLoop(const std::uint8_t* frames, std::size_t entries, EdgePass& pass) {
    std::int16_t lo = pass.stats.edgeMin;
    std::int16_t hi = pass.stats.edgeMax;
    std::int16_t threshold = 0;  // set at the first word, where every call starts
    // Locals, so that the stores below are not taken to change them.
    std::int16_t* const packed = pass.packed;
    std::uint64_t* const map = pass.keptBlocks;
    std::size_t packedCount = pass.packedCount;
    for (std::size_t first = 0; first < entries; first += kBlockEntries) {
        const std::size_t global = pass.entriesDone + first;
        if (global % kWordEntries == 0) {
            // The running threshold, renewed at each word.
            threshold = pulseThresholdOf({lo, hi});
            map[global / kWordEntries] = 0;
        }
        const std::size_t count = std::min(kBlockEntries, entries - first);
        std::int16_t* const out = packed + packedCount;
        bool keep = false;
        for (std::size_t j = 0; j < count; ++j) {
            // Kept as its low 16 bits: two's-complement wrap-around.
            const auto e = static_cast<std::int16_t>(edgeOf(frames, first + j, layout));
            lo = std::min(lo, e);
            hi = std::max(hi, e);
            keep |= e <= threshold;
            out[j] = e;
        }
        if (keep) {
            packedCount += count;
            const std::size_t block = global / kBlockEntries;
            map[block / kWordBlocks] |= std::uint64_t{1} << (block % kWordBlocks);
        }
    }
    pass.packedCount = packedCount;
    pass.entriesDone += entries;
    pass.stats = {lo, hi};
}

bool cpuHasAvx2() {
#if TAPEWREN_HAS_AVX2_KERNEL
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

const bool kUseAvx2 = cpuHasAvx2();

}  // namespace

FrameLayout frameLayout(const WaveFormat& format) {
    const bool wide = format.wBitsPerSample > 8;
    if (format.nChannels <= 1) return wide ? FrameLayout::Mono16 : FrameLayout::Mono8;
    return wide ? FrameLayout::Stereo16 : FrameLayout::Stereo8;
}

unsigned frameStep(FrameLayout layout) {
    switch (layout) {
        case FrameLayout::Mono8: return 1;
        case FrameLayout::Mono16: return 2;
        case FrameLayout::Stereo8: return 2;
        case FrameLayout::Stereo16: return 4;
    }
    return 1;
}

std::int16_t edgeValue(const std::uint8_t* frames, FrameLayout layout) {
    return static_cast<std::int16_t>(edgeOf(frames, 0, layout));
}

std::size_t keptMapWords(std::size_t entryCount) { return (entryCount + kWordEntries - 1) / kWordEntries; }

// Why a block left out can never hold a pulse: the running threshold (a
// quarter of the lowest entry so far) can only fall as the pass goes on, so
// it never lies below the final one. A block with no entry at or below the
// running threshold has none at or below the final threshold either, and the
// decoder, which asks only whether an entry is a pulse, sees no difference.
void edgeBlocksPortable(const std::uint8_t* frames, FrameLayout layout, std::size_t entries, EdgePass& pass) {
    switch (layout) {
        case FrameLayout::Mono8: portableLoop<FrameLayout::Mono8>(frames, entries, pass); break;
        case FrameLayout::Mono16: portableLoop<FrameLayout::Mono16>(frames, entries, pass); break;
        case FrameLayout::Stereo8: portableLoop<FrameLayout::Stereo8>(frames, entries, pass); break;
        case FrameLayout::Stereo16: portableLoop<FrameLayout::Stereo16>(frames, entries, pass); break;
    }
}

void edgeBlocks(const std::uint8_t* frames, FrameLayout layout, std::size_t entries, EdgePass& pass) {
    std::size_t done = 0;
#if TAPEWREN_HAS_AVX2_KERNEL
    if (kUseAvx2) {
        done = entries / kWordEntries * kWordEntries;
        if (done) edgeBlocksAvx2(frames, layout, done, pass);
    }
#elif TAPEWREN_HAS_SIMD128_KERNEL
    // The page's module is built for browsers that run SIMD.
    done = entries / kWordEntries * kWordEntries;
    if (done) edgeBlocksSimd128(frames, layout, done, pass);
#endif
    if (done < entries) edgeBlocksPortable(frames + done * frameStep(layout), layout, entries - done, pass);
}

bool vectorKernelInUse() { return kUseAvx2 || TAPEWREN_HAS_SIMD128_KERNEL; }

EdgeSignalResult readEdgeSignal(ByteSource& source, std::uint32_t dataSize, std::size_t frameCount,
                                const WaveFormat& format, std::uint8_t* samples, std::int16_t* packed,
                                std::uint64_t* keptBlocks, EdgeKernel kernel, const SampleObserver* observer) {
    const FrameLayout layout = frameLayout(format);
    const std::size_t step = frameStep(layout);
    const std::size_t entryCount = frameCount > 1 ? frameCount - 1 : 0;
    // Bytes beyond the last frame's step are never looked at.
    const std::uint64_t needed = std::min<std::uint64_t>(dataSize, std::uint64_t{frameCount} * step);
    EdgePass pass{packed, keptBlocks, 0, 0, kEdgeStatsStart};

    // The window holds frames from `base` on: `held` bytes at the front of
    // `samples`. Its last frame stays as the first of the next chunk, with
    // those of an unfinished word.
    std::size_t base = 0;
    std::size_t held = 0;
    std::uint64_t consumed = 0;
    for (;;) {
        const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, needed - consumed));
        if (ask) waitForInput(ask);
        const std::size_t got = ask ? source.read(source.context, samples + held, ask) : 0;
        if (observer && got) observer->see(observer->context, samples + held, got);
        held += got;
        consumed += got;
        const bool last = got < ask || consumed == needed;
        const std::size_t frames = std::min(frameCount - base, held / step);
        std::size_t entries = frames > 0 ? frames - 1 : 0;
        if (!last) entries = entries / kWordEntries * kWordEntries;
        if (entries) kernel(samples, layout, entries, pass);
        if (last) break;
        // The window never grows past a chunk and a word of frames.
        held -= entries * step;
        std::memmove(samples, samples + entries * step, held);
        base += entries;
    }

    // From the last full frame on, the missing frames repeat it.
    const std::size_t fullFrames = std::min(frameCount, base + held / step);
    const std::size_t storedCount = fullFrames > 0 ? fullFrames - 1 : 0;
    std::uint8_t steadyFrames[8] = {};
    if (fullFrames > 0) {
        const std::uint8_t* lastFrame = samples + (fullFrames - 1 - base) * step;
        std::memcpy(steadyFrames, lastFrame, step);
        std::memcpy(steadyFrames + step, lastFrame, step);
    }
    const std::int16_t steadyValue = edgeValue(steadyFrames, layout);
    if (storedCount < entryCount) {
        pass.stats.edgeMin = std::min(pass.stats.edgeMin, steadyValue);
        pass.stats.edgeMax = std::max(pass.stats.edgeMax, steadyValue);
    }
    const EdgeSignal signal{packed, keptBlocks, storedCount, entryCount, steadyValue};
    return {{pass.stats, pulseThresholdOf(pass.stats)}, signal};
}
