#include "reading/tape_bits.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "reading/tape_report.h"
#include "reading/stretches.h"

#include "tape/bit_decoder.h"
#include "tape/edge_reader.h"
#include "tape/neighbour_heights.h"
#include "tape/edge_buffers.h"
#include "recover/cycle_reader.h"
#include "tape/level1_signal.h"
#include "tape/level2_signal.h"
#include "tape/falling_pulses.h"
#include "tape/machine_cells.h"
#include "tape/timed_cells.h"

namespace {


// A pulse's steepest rise within this part of a cell, and how far from the
// recent clock pulses' it may stand before its cell is in doubt; a clock
// this far off the cell (or off a pause of a cell and a half) is out of step.
constexpr double kRiseReach = 0.1;
constexpr double kLowRise = 0.45, kHighRise = 2.0;
constexpr double kStepReach = 0.15;

// The 500-baud cells, each judged as it is read: the Level II tapes have no
// checksum to catch a click read as a 1, or hiss as one.
template <typename Heights>
struct JudgedCells {
    BitTrack& track;
    std::vector<std::uint8_t>& doubt;
    Heights heights;  // heights(entry, reach): the pulse's there
    std::vector<float> clocks, data;  // each cell's clock pulse's height, and its data pulse's (0: none)
    std::size_t lastClock = 0;
    bool timing = true;  // a cell out of step is in doubt

    void bit(std::size_t clock, unsigned b) { track.bit(clock, b); }
    void cell(std::size_t clock, std::size_t at, unsigned bit, double period) {
        const auto reach = std::max<std::size_t>(2, static_cast<std::size_t>(kRiseReach * period));
        clocks.push_back(heights(clock, reach));
        data.push_back(bit ? heights(at, reach) : 0.0f);
        bool doubtful = false;
        if (lastClock && timing) {
            const double cells = static_cast<double>(clock - lastClock) / period;
            doubtful = std::fabs(cells - 1) > kStepReach && std::fabs(cells - 1.5) > kStepReach;
        }
        doubt.push_back(doubtful ? 1 : 0);
        lastClock = clock;
    }
    // Each pulse against the clock pulses around it.
    void finish() {
        for (std::size_t i = 0; i < clocks.size() && i < doubt.size(); ++i)
            if (standsOut(clocks, {}, i, clocks[i], kLowRise, kHighRise) ||
                (data[i] > 0 && standsOut(clocks, {}, i, data[i], kLowRise, kHighRise)))
                doubt[i] = 1;
    }
};

// Heights of the edge signal's pulses: their steepest rise.
struct RiseHeights {
    const EdgeReader& edges;
    float operator()(std::size_t at, std::size_t reach) const { return static_cast<float>(edges.rise(at, reach)); }
};
// Heights of the falling pulses: their steepest fall.
struct FallSteepness {
    const FallingPulses& pulses;
    float operator()(std::size_t at, std::size_t) const { return pulses.steepAt(at); }
};

// The sample data once through the edge pass, whatever else watches the
// samples riding along: Level I's cells from it, and the 500 and 1500-baud
// readings with `otherSpeeds`.
bool edgePass(ByteSource& source, const WaveHeader& header, const SampleObserver* observer, RecordingBits& bits,
              bool level1, bool otherSpeeds) {
    const std::uint64_t frameCount = header.dataSize / header.format.nBlockAlign;
    EdgeBuffers buffers;
    if (!allocateEdgeBuffers(buffers, header.dataSize, frameCount)) return false;
    std::optional<CycleReader> reader, inverted;
    FallingPulses falls;
    std::optional<FallDetector> fallen;
    if (otherSpeeds) {
        fallen.emplace(header.format, falls);
        reader.emplace(header.format, bits.highSpeed, bits.highSpeedDoubt);
        inverted.emplace(header.format, bits.highSpeedInverted, bits.highSpeedInvertedDoubt, true);
    }
    struct Both {
        CycleReader* cycles;
        CycleReader* inverted;
        FallDetector* falls;
        const SampleObserver* next;
    } both{reader ? &*reader : nullptr, inverted ? &*inverted : nullptr, fallen ? &*fallen : nullptr, observer};
    const SampleObserver watch{&both, [](void* context, const std::uint8_t* bytes, std::size_t count) {
                                   auto* b = static_cast<Both*>(context);
                                   if (b->cycles) b->cycles->see(bytes, count);
                                   if (b->inverted) b->inverted->see(bytes, count);
                                   if (b->falls) b->falls->see(bytes, count);
                                   if (b->next) b->next->see(b->next->context, bytes, count);
                               }};
    const EdgeSignalResult pass = readEdgeSignal(source, header.dataSize, frameCount, header.format,
                                                 buffers.samples.get(), buffers.edges.get(), buffers.keptBlocks.get(),
                                                 edgeBlocks, otherSpeeds || observer ? &watch : nullptr);
    buffers.samples.reset();
    if (reader) reader->finish();
    if (inverted) inverted->finish();
    if (level1) {
        bits.edges = pass.result;
        decodeCells(pass.signal, pass.result.pulseThreshold, bits.rate, bits.track);
        decodeTimedCells(pass.signal, pass.result.pulseThreshold, bits.rate, bits.timed);
        decodeMachineCells(pass.signal, pass.result.pulseThreshold, bits.rate, kLevel1Reader, bits.machine);
    }
    if (otherSpeeds) {
        // One map of the kept blocks for both readings' heights.
        const EdgeReader edges{pass.signal};
        JudgedCells<RiseHeights> judged{bits.level2, bits.level2Doubt, {edges}, {}, {}};
        decodeTimedCells(pass.signal, pass.result.pulseThreshold, bits.rate, judged, kLevel2Speed);
        judged.finish();
        JudgedCells<RiseHeights> machine{bits.level2Machine, bits.level2MachineDoubt, {edges}, {}, {}};
        machine.timing = false;
        decodeMachineCells(pass.signal, pass.result.pulseThreshold, bits.rate, kLevel2Reader, machine);
        machine.finish();
        // The latch's pulses keep their timing judged: they stand in where
        // the edge signal reads nothing, on tapes that keep time.
        JudgedCells<FallSteepness> fallen{bits.level2Fall, bits.level2FallDoubt, {falls}, {}, {}};
        const std::size_t end = falls.at.empty() ? 0 : falls.at.back() + 1 + static_cast<std::size_t>(kLevel2CellSeconds * bits.rate);
        walkMachineCells(falls, end, bits.rate, kLevel2Reader, 0, 0, fallen);
        fallen.finish();
    }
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
    if (!edgePass(source, header, observer, bits, true, otherSpeeds))
        bits.outcome = BitsOutcome::NoMemory;
    bits.otherSpeedsRead = otherSpeeds;
    return bits;
}

bool decodeOtherSpeeds(ByteSource& source, const WaveHeader& header, RecordingBits& bits) {
    bits.otherSpeedsRead = true;
    return edgePass(source, header, nullptr, bits, false, true);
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
        if (outside > kOtherSpeedsCells) return true;
    }
    return false;
}
