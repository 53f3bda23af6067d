#include "tape/edge_signal.h"

#include <algorithm>

namespace {

// Bytes read per chunk, so that each chunk's edges are computed while its
// samples are still in cache.
constexpr std::size_t kReadChunk = 1u << 20;

inline int sample16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

// Each layout gets its own plain loop so the compiler can vectorise it.
template <typename Edge>
void edgeLoop(const std::uint8_t* samples, std::size_t first, std::size_t end,
              std::int16_t* edges, EdgeStats& stats, Edge edge) {
    std::int16_t lo = stats.edgeMin;
    std::int16_t hi = stats.edgeMax;
    for (std::size_t k = first; k < end; ++k) {
        // Kept as its low 16 bits: two's-complement wrap-around.
        const auto e = static_cast<std::int16_t>(edge(samples, k));
        lo = std::min(lo, e);
        hi = std::max(hi, e);
        edges[k] = e;
    }
    stats.edgeMin = lo;
    stats.edgeMax = hi;
}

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

void addEdges(const std::uint8_t* samples, FrameLayout layout, std::size_t first,
              std::size_t end, std::int16_t* edges, EdgeStats& stats) {
    switch (layout) {
        case FrameLayout::Mono8:
            edgeLoop(samples, first, end, edges, stats, [](const std::uint8_t* s, std::size_t k) {
                return s[k] - s[k + 1];
            });
            break;
        case FrameLayout::Mono16:
            edgeLoop(samples, first, end, edges, stats, [](const std::uint8_t* s, std::size_t k) {
                return sample16(s + 2 * k) - sample16(s + 2 * k + 2);
            });
            break;
        case FrameLayout::Stereo8:
            // Only the left sample of frame k takes part, counted twice.
            edgeLoop(samples, first, end, edges, stats, [](const std::uint8_t* s, std::size_t k) {
                return 2 * s[2 * k] - (s[2 * k + 2] + s[2 * k + 3]);
            });
            break;
        case FrameLayout::Stereo16:
            edgeLoop(samples, first, end, edges, stats, [](const std::uint8_t* s, std::size_t k) {
                const std::uint8_t* f = s + 4 * k;
                return (2 * sample16(f) - sample16(f + 4) - sample16(f + 6)) / 2;
            });
            break;
    }
}

std::int16_t pulseThresholdOf(const EdgeStats& stats) {
    return static_cast<std::int16_t>(stats.edgeMin / 4);
}

EdgeResult buildEdges(const std::uint8_t* samples, std::size_t frameCount, const WaveFormat& format,
                      std::int16_t* edges) {
    EdgeStats stats = kEdgeStatsStart;
    if (frameCount > 1) addEdges(samples, frameLayout(format), 0, frameCount - 1, edges, stats);
    return {stats, pulseThresholdOf(stats)};
}

EdgeResult readAndBuildEdges(ByteSource& source, std::uint32_t dataSize, std::size_t frameCount,
                             const WaveFormat& format, std::uint8_t* samples, std::int16_t* edges) {
    const FrameLayout layout = frameLayout(format);
    const std::size_t step = frameStep(layout);
    const std::size_t entryCount = frameCount > 1 ? frameCount - 1 : 0;
    EdgeStats stats = kEdgeStatsStart;

    std::size_t got = 0;
    std::size_t done = 0;  // edge entries computed so far
    while (got < dataSize) {
        const std::size_t ask = std::min<std::size_t>(kReadChunk, dataSize - got);
        const std::size_t n = source.read(source.context, samples + got, ask);
        got += n;
        const std::size_t fullFrames = std::min(frameCount, got / step);
        const std::size_t ready = fullFrames > 0 ? std::min(entryCount, fullFrames - 1) : 0;
        if (ready > done) {
            addEdges(samples, layout, done, ready, edges, stats);
            done = ready;
        }
        if (n < ask) break;  // the file ends early
    }

    if (done < entryCount) {
        // The missing frames repeat the last full frame, so every remaining
        // entry compares that frame with itself: one value.
        std::uint8_t steady[8] = {};
        const std::size_t fullFrames = std::min(frameCount, got / step);
        if (fullFrames > 0) {
            const std::uint8_t* last = samples + (fullFrames - 1) * step;
            std::copy(last, last + step, steady);
            std::copy(last, last + step, steady + step);
        }
        std::int16_t value = 0;
        addEdges(steady, layout, 0, 1, &value, stats);
        std::fill(edges + done, edges + entryCount, value);
    }
    return {stats, pulseThresholdOf(stats)};
}
