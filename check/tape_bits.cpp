#include "check/tape_bits.h"

#include <algorithm>
#include <optional>

#include "check/report.h"
#include "check/stretches.h"

#include "tape/bit_decoder.h"
#include "tape/edge_buffers.h"
#include "recover/cycle_reader.h"
#include "tape/level1_signal.h"
#include "tape/timed_cells.h"

namespace {

// The sample data once through the edge pass, the cycles of 1500 baud riding
// along (with `cycles`) and whatever else watches the samples.
bool edgePass(ByteSource& source, const WaveHeader& header, const SampleObserver* observer, BitTrack* cycles,
              RecordingBits& bits, bool level1) {
    // Whole frames only: 10 bytes at 4 to a frame give 2 frames. nBlockAlign must not be zero.
    const std::uint64_t frameCount = header.dataSize / header.format.nBlockAlign;
    EdgeBuffers buffers;
    if (!allocateEdgeBuffers(buffers, header.dataSize, frameCount)) return false;
    std::optional<CycleReader> reader;
    if (cycles) reader.emplace(header.format, *cycles);
    struct Both {
        CycleReader* cycles;
        const SampleObserver* next;
    } both{reader ? &*reader : nullptr, observer};
    // The lambda captures nothing and gets its state through the context pointer, which points
    // into this stack frame, so the observer must not outlive the call.
    const SampleObserver watch{&both, [](void* context, const std::uint8_t* bytes, std::size_t count) {
                                   auto* b = static_cast<Both*>(context);
                                   if (b->cycles) b->cycles->see(bytes, count);
                                   if (b->next) b->next->see(b->next->context, bytes, count);
                               }};
    const EdgeSignalResult pass = readEdgeSignal(source, header.dataSize, frameCount, header.format,
                                                 buffers.samples.get(), buffers.edges.get(), buffers.keptBlocks.get(),
                                                 edgeBlocks, cycles || observer ? &watch : nullptr);
    buffers.samples.reset();
    // With `level1` false, edges, track and timed stay as the earlier pass left them.
    if (level1) {
        bits.edges = pass.result;
        decodeCells(pass.signal, pass.result.pulseThreshold, bits.rate, bits.track);
        decodeTimedCells(pass.signal, pass.result.pulseThreshold, bits.rate, bits.timed);
    }
    if (cycles) decodeTimedCells(pass.signal, pass.result.pulseThreshold, bits.rate, bits.level2, kLevel2Speed);
    return true;
}

}  // namespace

RecordingBits decodeRecordingBits(ByteSource& source, const WaveHeader& header, const SampleObserver* observer,
                                  bool otherSpeeds) {
    RecordingBits bits;
    bits.rate = header.format.nSamplesPerSec;
    if (header.dataSize / header.format.nBlockAlign == 0) {
        bits.outcome = BitsOutcome::NoFrames;
        return bits;
    }
    if (!edgePass(source, header, observer, otherSpeeds ? &bits.highSpeed : nullptr, bits, true))
        bits.outcome = BitsOutcome::NoMemory;
    bits.otherSpeedsRead = otherSpeeds;
    return bits;
}

// Takes bits.rate from decodeRecordingBits and needs a source that stands at the sample data
// again. The flag is set first, so it is true even when the buffers cannot be allocated.
bool decodeOtherSpeeds(ByteSource& source, const WaveHeader& header, RecordingBits& bits) {
    bits.otherSpeedsRead = true;
    return edgePass(source, header, nullptr, &bits.highSpeed, bits, false);
}

bool otherSpeedsNeeded(const FileReport& report, const RecordingBits& bits) {
    if (report.programs.empty()) return true;
    // Programs whose leader keeps Level I's cell account for their pulses,
    // good or bad: those are Level I pulses.
    std::vector<Span> good;
    for (const CheckedProgram& c : report.programs) {
        if (c.bitRate < kSlowestBitRate || c.bitRate > kFastestBitRate) return true;
        good.push_back({c.span.from - kOtherSpeedsMargin, c.span.to + kOtherSpeedsMargin});
    }
    // So do runs of steady pulses at Level I's rhythm that no program reads.
    for (const PulseStretch& p : pulseStretches(bits.track, bits.rate, good)) {
        if (p.rhythm != Rhythm::LevelOne) return true;
        good.push_back({p.from - kOtherSpeedsMargin, p.to + kOtherSpeedsMargin});
    }
    // Ordered by start, the spans can be swept once alongside the cells: `g` only moves forward,
    // past spans that ended before the present cell.
    std::sort(good.begin(), good.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    // Cells of the converter's reading that none of them accounts for.
    const BitTrack& t = bits.track;
    std::size_t outside = 0;
    std::size_t g = 0;
    ClockWalk walk{t, 0};
    for (std::size_t i = 0; i < t.count; ++i) {
        const double at = static_cast<double>(walk.step()) / bits.rate;
        while (g < good.size() && good[g].to < at) ++g;
        if (g == good.size() || at < good[g].from) ++outside;
        // Exactly kOtherSpeedsCells cells outside are still tolerated; one more settles the answer
        // without walking the rest.
        if (outside > kOtherSpeedsCells) return true;
    }
    return false;
}
