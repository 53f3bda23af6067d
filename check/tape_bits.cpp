#include "check/tape_bits.h"

#include "tape/bit_decoder.h"
#include "tape/edge_buffers.h"
#include "recover/cycle_reader.h"
#include "tape/timed_cells.h"

RecordingBits decodeRecordingBits(ByteSource& source, const WaveHeader& header, const SampleObserver* observer) {
    RecordingBits bits;
    bits.rate = header.format.nSamplesPerSec;
    const std::uint64_t frameCount = header.dataSize / header.format.nBlockAlign;
    if (frameCount == 0) {
        bits.outcome = BitsOutcome::NoFrames;
        return bits;
    }
    EdgeBuffers buffers;
    if (!allocateEdgeBuffers(buffers, header.dataSize, frameCount)) {
        bits.outcome = BitsOutcome::NoMemory;
        return bits;
    }
    // The cycles of 1500 baud ride along, and whatever else watches the samples.
    CycleReader cycles{header.format, bits.highSpeed};
    struct Both {
        CycleReader& cycles;
        const SampleObserver* next;
    } both{cycles, observer};
    const SampleObserver watch{&both, [](void* context, const std::uint8_t* bytes, std::size_t count) {
                                   auto* b = static_cast<Both*>(context);
                                   b->cycles.see(bytes, count);
                                   if (b->next) b->next->see(b->next->context, bytes, count);
                               }};
    const EdgeSignalResult pass = readEdgeSignal(source, header.dataSize, frameCount, header.format,
                                                 buffers.samples.get(), buffers.edges.get(), buffers.keptBlocks.get(),
                                                 edgeBlocks, &watch);
    buffers.samples.reset();
    bits.edges = pass.result;
    decodeCells(pass.signal, pass.result.pulseThreshold, bits.rate, bits.track);
    decodeTimedCells(pass.signal, pass.result.pulseThreshold, bits.rate, bits.timed);
    decodeTimedCells(pass.signal, pass.result.pulseThreshold, bits.rate, bits.level2, kLevel2Speed);

    return bits;
}
