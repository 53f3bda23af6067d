#include "check/tape_bits.h"

#include "tape/bit_decoder.h"
#include "tape/edge_buffers.h"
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
    const EdgeSignalResult pass = readEdgeSignal(source, header.dataSize, frameCount, header.format,
                                                 buffers.samples.get(), buffers.edges.get(), buffers.keptBlocks.get(),
                                                 edgeBlocks, observer);
    buffers.samples.reset();
    bits.edges = pass.result;
    decodeCells(pass.signal, pass.result.pulseThreshold, bits.rate, bits.track);
    decodeTimedCells(pass.signal, pass.result.pulseThreshold, bits.rate, bits.timed);
    decodeTimedCells(pass.signal, pass.result.pulseThreshold, bits.rate, bits.level2, kLevel2Speed);
    return bits;
}
