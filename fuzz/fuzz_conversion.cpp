// Arbitrary bytes as a WAV file, through every stage as the run uses them:
// header, format checks, samples and edges, bit cells, framing.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "tape/bit_decoder.h"
#include "tape/edge_signal.h"
#include "tape/format_check.h"
#include "tape/sync_framer.h"
#include "wav/byte_source.h"
#include "wav/wave_header.h"

namespace {

// Larger declared data chunks are passed over: the fuzzer has little memory.
constexpr std::uint32_t kMaxDataSize = 1u << 20;

struct CountingSink {
    std::size_t bytes = 0;
};

void count(void* context, std::uint8_t) { ++static_cast<CountingSink*>(context)->bytes; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryReader reader{data, size, 0};
    ByteSource source = memorySource(reader);
    const WaveHeader header = readWaveHeader(source);
    if (header.outcome != HeaderOutcome::Ok || checkFormat(header.format) != FormatCheck::Ok) return 0;
    if (header.dataSize > kMaxDataSize) return 0;
    const std::size_t frameCount = header.dataSize / header.format.nBlockAlign;
    if (frameCount == 0) return 0;

    // Exactly the sizes the driver asks for, so that a read past either end is caught.
    std::unique_ptr<std::uint8_t[]> samples(new std::uint8_t[header.dataSize ? header.dataSize : 1]);
    std::unique_ptr<std::int16_t[]> edges(new std::int16_t[frameCount - 1 ? frameCount - 1 : 1]);
    const EdgeResult r = readAndBuildEdges(source, header.dataSize, frameCount, header.format, samples.get(),
                                           edges.get());
    if (frameCount > 1 && (r.stats.edgeMin > r.stats.edgeMax || r.pulseThreshold != r.stats.edgeMin / 4))
        std::abort();

    CountingSink sink;
    SyncFramer framer{ByteSink{&sink, count}};
    decodeBits(edges.get(), frameCount - 1, r.pulseThreshold, header.format.nSamplesPerSec, framer);
    // At most one bit per step, eight bits a byte.
    const std::size_t step = timingCounts(header.format.nSamplesPerSec).stepCount;
    if (sink.bytes > (frameCount - 1) / step / 8 + 1) std::abort();
    return 0;
}
