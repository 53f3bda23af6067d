/*
 * Converts WAV sample data to a CAS image in two ways whose results can be compared field by
 * field. referenceConversion takes the differences of neighbouring frames, derives the pulse
 * threshold from the lowest one and decodes entry by entry. fastConversion sends the same input
 * through readEdgeSignal and decodeBits. Both push bits into a SyncFramer that collects in memory
 * and must be flushed before the image is complete.
 */
#include "tests/support/reference.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "tape/bit_decoder.h"
#include "tape/sync_framer.h"
#include "tests/support/memory_sink.h"

namespace {

int sample16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

std::vector<std::int16_t> referenceEdges(const Bytes& data, std::size_t frameCount, const WaveFormat& format) {
    const bool wide = format.wBitsPerSample > 8;
    const bool stereo = format.nChannels > 1;
    const std::size_t step = (wide ? 2 : 1) * (stereo ? 2 : 1);
    // Frames not held in full repeat the last full one (zeros when none is).
    const std::size_t full = std::min(frameCount, std::min<std::size_t>(data.size(), frameCount * step) / step);
    Bytes frames(frameCount * step, 0);
    if (full > 0) std::memcpy(frames.data(), data.data(), full * step);
    for (std::size_t f = full; f < frameCount && full > 0; ++f)
        std::memcpy(&frames[f * step], &frames[(full - 1) * step], step);

    // One edge for each pair of neighbouring frames; the check keeps 0 frames from wrapping to a
    // huge size.
    std::vector<std::int16_t> edges(frameCount > 0 ? frameCount - 1 : 0);
    for (std::size_t k = 0; k < edges.size(); ++k) {
        const std::uint8_t* a = &frames[k * step];
        const std::uint8_t* b = a + step;
        int e;
        // Earlier minus later, so a rising signal gives a negative edge: 128 to 228 in 8-bit mono
        // is -100. Pulses are therefore looked for at or below a threshold.
        if (!wide && !stereo) e = a[0] - b[0];
        else if (wide && !stereo) e = sample16(a) - sample16(b);
        else if (!wide) e = 2 * a[0] - (b[0] + b[1]);
        else e = (2 * sample16(a) - sample16(b) - sample16(b + 2)) / 2;
        edges[k] = static_cast<std::int16_t>(e);
    }
    return edges;
}

Bytes referenceDecode(const std::vector<std::int16_t>& edges, std::int16_t threshold, std::uint32_t rate) {
    Bytes image;
    const auto framer = memoryFramer(image);
    // At 44100 Hz the data window is entries 80 to 108 after the clock pulse and the step is 160:
    // past the data pulse, but short of the next clock about 176 entries on.
    const std::size_t windowStart = rate / 551, step = rate / 275;
    std::size_t windowEnd = rate / 408;
    std::size_t pos = 0, remaining = edges.size();
    // Below 275 Hz the step is 0 and pos would never move on; with no entries, edges[0] must not
    // be read.
    if (remaining == 0 || step == 0) return image;
    for (;;) {
        while (edges[pos] > threshold) {
            ++pos;
            if (--remaining == 0) goto done;
        }
        if (remaining <= windowStart) break;
        // Keeps pos + j inside the buffer. The cut cannot reach a later cell: windowEnd is at most
        // step, so the loop ends after this bit.
        if (remaining <= windowEnd) windowEnd = remaining - 1;
        {
            unsigned bit = 0;
            for (std::size_t j = windowStart; j <= windowEnd; ++j) {
                if (edges[pos + j] <= threshold) {
                    bit = 1;
                    break;
                }
            }
            pushBit(*framer, bit);
        }
        if (remaining <= step) break;
        pos += step;
        remaining -= step;
    }
done:
    flushFramer(*framer);
    return image;
}

Conversion referenceConversion(const Bytes& data, std::uint32_t dataSize, const WaveFormat& format) {
    const std::size_t frameCount = dataSize / format.nBlockAlign;
    const std::vector<std::int16_t> edges = referenceEdges(data, frameCount, format);
    std::int16_t lo = 32767, hi = -32768;
    for (std::int16_t e : edges) lo = std::min(lo, e), hi = std::max(hi, e);
    // A quarter of the steepest rise, rounded toward zero: -100 gives -25.
    const auto threshold = static_cast<std::int16_t>(lo / 4);
    return {referenceDecode(edges, threshold, format.nSamplesPerSec), lo, hi, threshold};
}

Conversion fastConversion(const Bytes& data, std::uint32_t dataSize, const WaveFormat& format, EdgeKernel kernel) {
    const std::size_t frameCount = dataSize / format.nBlockAlign;
    // Exactly the sizes the program asks for, so that a read or write past
    // either end shows under AddressSanitizer.
    auto samples = std::make_unique<std::uint8_t[]>(dataSize);
    // Needs at least one frame, since frameCount - 1 would wrap for 0.
    auto packed = std::make_unique<std::int16_t[]>(frameCount - 1);
    auto kept = std::make_unique<std::uint64_t[]>(keptMapWords(frameCount - 1));
    MemoryReader reader{data.data(), data.size(), 0};
    ByteSource source = memorySource(reader);
    const EdgeSignalResult pass =
        readEdgeSignal(source, dataSize, frameCount, format, samples.get(), packed.get(), kept.get(), kernel);
    Bytes image;
    auto framer = memoryFramer(image);
    // The signal refers to packed and kept, so both must outlive this call.
    decodeBits(pass.signal, pass.result.pulseThreshold, format.nSamplesPerSec, *framer);
    flushFramer(*framer);
    return {image, pass.result.stats.edgeMin, pass.result.stats.edgeMax, pass.result.pulseThreshold};
}
