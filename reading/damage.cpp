#include "reading/damage.h"

#include <algorithm>

#include "reading/salvage.h"
#include "tape/edge_signal.h"
#include "tape/level1_signal.h"

namespace {

// Frames read at a time when the samples under a program are measured.
constexpr std::size_t kChunkFrames = 1u << 18;
// Frames read again for the faults, at most, as a multiple of the
// recording's own: false sync bytes in noise can each claim the rest of
// it, and measuring each would read it over and over.
constexpr std::uint64_t kReadAgainTimes = 2;
// Leader cells before the sync byte that take part: the usual pulse height
// and spacing are theirs as much as the program's.
constexpr std::size_t kLeaderCells = 256;

std::vector<WalkCell> cellsOf(const BitTrack& track, std::size_t from, std::size_t to) {
    std::vector<WalkCell> cells;
    const BitView bits{track.packed.data(), track.count};
    // From the full clock at or before `from`: no walk from the track's start.
    const std::size_t mark = from / kClockMark * kClockMark;
    ClockWalk clocks{track, mark};
    for (std::size_t i = mark; i < to && i < track.count; ++i) {
        const std::uint32_t clock = clocks.step();
        if (i >= from) cells.push_back({clock, bitAt(bits, i)});
    }
    return cells;
}

// Measures the probes from the samples, chunk by chunk.
void measure(ByteSource& source, const WaveHeader& header, int threshold, const CellParts& parts,
             std::vector<Probe>& probes) {
    if (probes.empty()) return;
    const FrameLayout layout = frameLayout(header.format);
    const std::size_t step = frameStep(layout);
    const std::uint64_t frameCount = header.dataSize / header.format.nBlockAlign;
    const std::size_t first = probes.front().frame > 1 ? probes.front().frame - 1 : 0;
    const std::uint64_t last = std::min<std::uint64_t>(frameCount, probes.back().frame + 2 * parts.period + 2);
    if (first >= last || !source.skip(source.context, std::uint64_t{first} * step)) return;
    // Chunks overlap by a cell and a little, so that every probe lies wholly in one.
    const std::size_t overlap = parts.period + 2;
    std::vector<std::uint8_t> bytes((kChunkFrames + overlap) * step);
    std::vector<int> rises, levels;
    std::size_t have = 0;  // frames in `bytes`, the first of them frame `at`
    const bool wide = layout == FrameLayout::Mono16 || layout == FrameLayout::Stereo16;
    for (std::uint64_t at = first;;) {
        const std::uint64_t end = at + have;
        const std::size_t ask =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunkFrames + overlap - have, last > end ? last - end : 0));
        const std::size_t got = ask ? source.read(source.context, bytes.data() + have * step, ask * step) / step : 0;
        const std::size_t frames = have + got;
        if (frames < 2) return;
        rises.resize(frames - 1);
        levels.resize(frames - 1);
        for (std::size_t f = 0; f + 1 < frames; ++f) {
            const std::uint8_t* frame = bytes.data() + f * step;
            rises[f] = -int{edgeValue(frame, layout)};
            levels[f] = wide ? static_cast<std::int16_t>(frame[0] | frame[1] << 8) : (frame[0] - 128) * 256;
        }
        measureProbes(rises.data(), levels.data(), static_cast<std::size_t>(at), frames - 1, threshold, parts, probes);
        if (got < ask || at + frames >= last) return;
        // The last frames again at the front, for the probes across the edge.
        const std::size_t keep = std::min(overlap, frames);
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>((frames - keep) * step),
                  bytes.begin() + static_cast<std::ptrdiff_t>(frames * step), bytes.begin());
        at += frames - keep;
        have = keep;
    }
}

}  // namespace

void placeFaults(FileReport& report, const BitTrack& exact, const BitTrack& timed, const WaveHeader& header, int threshold,
                 const SampleRewind& rewind) {
    const std::uint32_t rate = header.format.nSamplesPerSec;
    const std::uint64_t frameCount = header.format.nBlockAlign ? header.dataSize / header.format.nBlockAlign : 0;
    std::uint64_t budget = kReadAgainTimes * frameCount;
    for (CheckedProgram& c : report.programs) {
        // A recovered program: why the converter's image of it breaks where
        // it does, the fault of the exact decoding's program nearest before.
        if (c.exactBreakAt >= 0 && c.exactProgram.status != ProgramStatus::NotAProgram && c.baud == kLevel1Baud) {
            CheckedProgram twin;
            twin.program = c.exactProgram;
            FileReport alone;
            alone.programs.push_back(std::move(twin));
            placeFaults(alone, exact, exact, header, threshold, rewind);
            if (const Fault* why = faultBefore(alone.programs.front().faults, c.exactBreakAt)) c.exactBreakWhy = why->text;
            continue;
        }
        const Program& p = c.program;
        const BitTrack& track = c.timed ? timed : exact;
        if (isGood(c) || !c.method.empty() || p.status == ProgramStatus::NotAProgram || c.baud != kLevel1Baud) continue;
        const std::size_t from = p.syncBit > kLeaderCells ? p.syncBit - kLeaderCells : 0;
        // Up to the program's last cell: the gap after it is the tape's own.
        const std::vector<WalkCell> cells = cellsOf(track, from, p.endBit);
        const double period = usualPeriod(cells, rate);
        std::vector<Probe> probes = probesFor(cells, period);
        ByteSource source{};
        const std::uint64_t frames = cells.size() < 2 ? 0 : cells.back().clock - cells.front().clock;
        const CellParts parts = cellParts(rate, period);
        c.signalRead = frames <= budget && rewind && rewind(source);
        if (c.signalRead) {
            budget -= frames;
            measure(source, header, threshold, parts, probes);
        }
        const std::size_t sync = p.syncBit < track.count ? track.clockAt(p.syncBit) : 0;
        std::vector<Fault> faults = findFaults(cells, probes, threshold, rate, period);
        // Damage in the leader did not stop the sync byte being read.
        std::erase_if(faults, [&](const Fault& f) { return f.frame + parts.period < sync; });
        // A program cut short by the end of its pulses breaks where they stop.
        if (p.status == ProgramStatus::CutShort && !cells.empty() &&
            std::none_of(faults.begin(), faults.end(), [](const Fault& f) { return f.lostCells != 0; })) {
            const std::size_t end = cells.back().clock + static_cast<std::size_t>(period);
            faults.push_back({end, 0, static_cast<double>(end) / rate, FaultKind::Silence,
                              "the pulses stop here, before the program's end", 0});
        }
        // What marks the salvage: every fault, doubt or damage, also where
        // the list leaves it out, and each cell a codec's smear may have turned.
        std::vector<Fault> all = faults;
        if (c.signalRead) {
            const std::vector<Fault> smeared = smearedCells(cells, probes, period, rate);
            all.insert(all.end(), smeared.begin(), smeared.end());
            // Where nothing else is in doubt, the pulses that may have turned a bit are the faults.
            if (faults.empty()) faults = smeared;
        }
        const std::size_t before = faults.size();
        c.lostCells = 0;
        for (const Fault& f : faults) {
            if (f.lostCells != 0 && c.lostAt < 0) c.lostAt = f.seconds;
            c.lostCells += f.lostCells;
        }
        // At most kMostFaults listed, the break among them: doubts before the
        // first damage give way to it.
        const std::size_t damage = static_cast<std::size_t>(
            std::find_if(faults.begin(), faults.end(), [](const Fault& f) { return isDamage(f.kind); }) - faults.begin());
        if (damage >= kMostFaults && damage < faults.size())
            faults.erase(faults.begin() + static_cast<std::ptrdiff_t>(kMostFaults - 1),
                         faults.begin() + static_cast<std::ptrdiff_t>(damage));
        if (faults.size() > kMostFaults) faults.resize(kMostFaults);
        c.faultsOmitted = before - faults.size();
        c.faults = std::move(faults);
        c.salvage = salvageProgram(c, track, rate, all);
    }
}
