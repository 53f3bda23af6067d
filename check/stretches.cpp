#include "check/stretches.h"

#include <algorithm>
#include <cmath>

#include "level1/bit_view.h"

namespace {

// Clock-to-clock spacings a tape's cells keep, in seconds. The walk's step
// is 1/275 s (3.64 ms): hiss over the threshold gives spacings just past it,
// a tape 6 % fast still 3.77 ms.
constexpr double kCellLow = 0.00374, kCellHigh = 0.0046;
constexpr double kHalfLow = 2 * kCellLow, kHalfHigh = 2 * kCellHigh;
// Neighbouring spacings of a steady rhythm differ by this much at most:
// a clock found a sample or two off under noise.
constexpr double kSteadiness = 0.0003;
// Unsteady spacings a run is carried over: a click or a missed pulse.
constexpr int kBridged = 4;
// No pulse for this long: the run has ended.
constexpr double kGapSeconds = 0.05;
// Cells a run needs to count at all: a tenth of a second; hiss never keeps
// a steady rhythm so long.
constexpr std::size_t kLeastCells = 25;
// Steady cells among all a run spans, at least: hiss keeps a rhythm by
// chance for a cell or two, a tape for nearly every one.
constexpr double kMostlySteady = 0.8;
// Runs this close together, in one track or several, are one stretch.
constexpr double kJoined = 0.5;
// Cells of a stretch that must all be ones for its rhythm to be 500 baud.
constexpr double kAllOnes = 0.97;
// A program's span reaches this far past its last cell: the trailer.
constexpr double kTrailerSeconds = 0.3;

struct Run {
    std::size_t cells = 0, ones = 0, seen = 0;
    std::size_t zeros = 0, longestZeros = 0;
    std::int64_t from = 0, to = 0, spacing = 0;  // frames
    bool half = false;
};

bool qualifies(const PulseStretch& s) {
    return s.to - s.from >= kStretchSeconds || s.leaderBits >= kStretchLeaderBits;
}

}  // namespace

std::vector<PulseStretch> pulseStretches(const BitTrack& track, std::uint32_t rate, std::vector<Span> taken) {
    std::vector<PulseStretch> out;
    // Spans in order and apart: a clock is looked up by moving forward only.
    std::sort(taken.begin(), taken.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    std::vector<Span> spans;
    for (const Span& t : taken) {
        if (!spans.empty() && t.from <= spans.back().to + kTrailerSeconds) spans.back().to = std::max(spans.back().to, t.to);
        else spans.push_back(t);
    }
    if (track.count < 2 || rate == 0) return out;
    // In frames from here on: one pass over every cell of a track.
    const double r = rate;
    const auto frames = [r](double seconds) { return static_cast<std::int64_t>(seconds * r + 0.5); };
    const std::int64_t cellLow = frames(kCellLow), cellHigh = frames(kCellHigh);
    const std::int64_t halfLow = frames(kHalfLow), halfHigh = frames(kHalfHigh);
    const std::int64_t slack = frames(kSteadiness), gapFrames = frames(kGapSeconds);
    std::vector<std::pair<std::int64_t, std::int64_t>> spanFrames;
    for (const Span& t : spans) spanFrames.push_back({frames(t.from), frames(t.to + kTrailerSeconds)});
    const BitView bits{track.packed.data(), track.count};
    Run run;
    int unsteady = 0;
    std::int64_t lastSpacing = 0;
    std::size_t span = 0;  // the first span that may still hold a clock
    auto close = [&] {
        // The bridged cells past the last steady one are no part of it.
        if (run.cells >= kLeastCells &&
            static_cast<double>(run.cells) >= kMostlySteady * static_cast<double>(run.seen - unsteady)) {
            PulseStretch st;
            st.from = static_cast<double>(run.from) / r;
            st.to = static_cast<double>(run.to) / r;
            st.leaderBits = run.longestZeros;
            st.leaderSeconds = static_cast<double>(run.longestZeros) * static_cast<double>(run.spacing) / r /
                               static_cast<double>(run.cells);
            st.rhythm = run.half ? Rhythm::Half
                        : static_cast<double>(run.ones) >= kAllOnes * static_cast<double>(run.cells) ? Rhythm::Double
                                                                                                       : Rhythm::LevelOne;
            out.push_back(st);
        }
        run = Run{};
        unsteady = 0;
    };
    ClockWalk clocks{track};
    std::int64_t previous = clocks.step();
    for (std::size_t i = 1; i < track.count; ++i) {
        const std::int64_t at = clocks.step();
        const std::int64_t spacing = at - previous;
        previous = at;
        while (span < spanFrames.size() && spanFrames[span].second < at) ++span;
        const bool isTaken = span < spanFrames.size() && spanFrames[span].first <= at;
        const bool cell = spacing >= cellLow && spacing <= cellHigh;
        const bool half = spacing >= halfLow && spacing <= halfHigh;
        const std::int64_t change = spacing > lastSpacing ? spacing - lastSpacing : lastSpacing - spacing;
        const bool steady = (cell || half) && change <= slack * (half ? 2 : 1) && (run.cells == 0 || run.half == half);
        lastSpacing = spacing;
        // A gap in the pulses ends a run; what follows is another.
        if (isTaken || spacing > gapFrames) {
            if (run.seen) close();
            continue;
        }
        if (!steady) {
            if (run.cells > 0) {
                ++run.seen;
                if (++unsteady > kBridged) close();
            }
            continue;
        }
        ++run.seen;
        if (run.cells == 0) {
            run.from = at - spacing;
            run.half = half;
        }
        unsteady = 0;
        ++run.cells;
        run.spacing += spacing;
        run.to = at + spacing;
        const unsigned bit = bitAt(bits, i);
        run.ones += bit;
        run.zeros = bit ? 0 : run.zeros + 1;
        run.longestZeros = std::max(run.longestZeros, run.zeros);
    }
    close();
    return out;
}

std::vector<PulseStretch> mergeStretches(std::vector<PulseStretch> all) {
    std::stable_sort(all.begin(), all.end(), [](const PulseStretch& a, const PulseStretch& b) { return a.from < b.from; });
    std::vector<PulseStretch> joined;
    for (const PulseStretch& s : all) {
        if (!joined.empty() && s.from <= joined.back().to + kJoined) {
            PulseStretch& last = joined.back();
            last.to = std::max(last.to, s.to);
            last.leaderSeconds = std::max(last.leaderSeconds, s.leaderSeconds);
            last.leaderBits = std::max(last.leaderBits, s.leaderBits);
            // Level I pulses, as any one track saw them, outweigh the rest.
            if (s.rhythm == Rhythm::LevelOne) last.rhythm = Rhythm::LevelOne;
            continue;
        }
        joined.push_back(s);
    }
    std::vector<PulseStretch> out;
    for (const PulseStretch& s : joined)
        if (qualifies(s)) out.push_back(s);
    return out;
}

const char* rhythmText(Rhythm r) {
    switch (r) {
        case Rhythm::LevelOne: break;
        case Rhythm::Double: return "pulses at 500 baud: a Level II recording; TAPEWREN reads Level I (250 baud)";
        case Rhythm::Half:
            return "pulses at 125 baud: a Level I rhythm at half speed; the WAV's sample rate is most likely set at "
                   "half the recording's own";
    }
    return "";
}

