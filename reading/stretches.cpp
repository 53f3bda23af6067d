#include "reading/stretches.h"

#include <algorithm>
#include <cmath>

#include "level1/bit_view.h"
#include "tape/sync_framer.h"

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

// A run of steady cells, `from` and `to` in frames, as a stretch.
PulseStretch stretchOf(std::int64_t from, std::int64_t to, double rate, std::size_t longestZeros, std::int64_t spacing,
                       std::size_t cells, std::size_t ones, bool half) {
    PulseStretch s;
    s.from = static_cast<double>(from) / rate;
    s.to = static_cast<double>(to) / rate;
    s.leaderBits = longestZeros;
    s.leaderSeconds = static_cast<double>(longestZeros) * static_cast<double>(spacing) / rate / static_cast<double>(cells);
    s.rhythm = half ? Rhythm::Half
               : static_cast<double>(ones) >= kAllOnes * static_cast<double>(cells) ? Rhythm::Double : Rhythm::LevelOne;
    return s;
}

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
    // The run being read, in locals: the loop goes over every cell.
    std::size_t cells = 0, ones = 0, seen = 0, zeros = 0, longestZeros = 0;
    std::int64_t from = 0, to = 0, spacingSum = 0;
    bool halfRun = false;
    int unsteady = 0;
    std::int64_t lastSpacing = 0;
    std::size_t span = 0;  // the first span that may still hold a clock
    const auto close = [&] {
        // The bridged cells past the last steady one are no part of it.
        if (cells >= kLeastCells &&
            static_cast<double>(cells) >= kMostlySteady * static_cast<double>(seen - static_cast<std::size_t>(unsteady)))
            out.push_back(stretchOf(from, to, r, longestZeros, spacingSum, cells, ones, halfRun));
        cells = ones = seen = zeros = longestZeros = 0;
        spacingSum = 0;
        unsteady = 0;
    };
    // The clocks straight from the track: each step is the spacing, but at a
    // full clock every kClockMark bits and at a far one.
    std::int64_t at = track.marks[0];
    std::size_t far = 0;
    for (std::size_t i = 1; i < track.count; ++i) {
        const std::uint16_t step = track.steps[i];
        const std::int64_t previous = at;
        if (i % kClockMark == 0) {
            at = track.marks[i / kClockMark];
            far = track.marksFar[i / kClockMark];
        } else if (step == kFarStep) {
            at = track.far[far++];
        } else {
            at += step;
        }
        const std::int64_t spacing = at - previous;
        while (span < spanFrames.size() && spanFrames[span].second < at) ++span;
        const bool isTaken = span < spanFrames.size() && spanFrames[span].first <= at;
        const bool cell = spacing >= cellLow && spacing <= cellHigh;
        const bool half = spacing >= halfLow && spacing <= halfHigh;
        const std::int64_t change = spacing > lastSpacing ? spacing - lastSpacing : lastSpacing - spacing;
        const bool steady = (cell || half) && change <= slack * (half ? 2 : 1) && (cells == 0 || halfRun == half);
        lastSpacing = spacing;
        // A gap in the pulses ends a run; what follows is another.
        if (isTaken || spacing > gapFrames) {
            if (seen) close();
            continue;
        }
        if (!steady) {
            if (cells > 0) {
                ++seen;
                if (++unsteady > kBridged) close();
            }
            continue;
        }
        ++seen;
        if (cells == 0) {
            from = at - spacing;
            halfRun = half;
        }
        unsteady = 0;
        ++cells;
        spacingSum += spacing;
        to = at + spacing;
        const unsigned bit = bitAt(bits, i);
        ones += bit;
        zeros = bit ? 0 : zeros + 1;
        longestZeros = std::max(longestZeros, zeros);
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
        case Rhythm::Double: return "pulses at 500 baud or faster, no sync byte read after a leader";
        case Rhythm::Half:
            return "pulses at 125 baud: a Level I rhythm at half speed; the WAV's sample rate is most likely set at "
                   "half the recording's own";
    }
    return "";
}


void findStretchSyncs(std::vector<PulseStretch>& stretches, const BitTrack& track, std::uint32_t rate) {
    if (track.count == 0 || rate == 0) return;
    const BitView view{track.packed.data(), track.count};
    std::size_t k = 0;  // the stretch the walk is in or before
    ClockWalk clocks{track, 0};
    // The last kHissLeaderBits bits, and the ones among them.
    std::vector<std::uint8_t> recent(kHissLeaderBits, 0);
    int ones = 0;
    unsigned shift = 0;
    for (std::size_t i = 0; i < track.count && k < stretches.size(); ++i) {
        const double at = static_cast<double>(clocks.step()) / rate;
        const unsigned bit = bitAt(view, i);
        shift = (shift << 1 | bit) & 0xFF;
        ones += static_cast<int>(bit) - recent[i % kHissLeaderBits];
        recent[i % kHissLeaderBits] = static_cast<std::uint8_t>(bit);
        while (k < stretches.size() && (at > stretches[k].to || stretches[k].rhythm != Rhythm::LevelOne)) ++k;
        if (k == stretches.size() || at < stretches[k].from || shift != kSyncByte || i < kHissLeaderBits + 8) continue;
        // The pattern's own ones are in the window too.
        if (ones - 4 > kHissOnes) continue;
        PulseStretch& s = stretches[k];
        s.syncSeconds = static_cast<double>(track.clockAt(i - 7)) / rate;
        if (i + 1 + 32 <= track.count) {
            s.header = true;
            s.start = static_cast<std::uint16_t>(byteAt(view, i + 1) << 8 | byteAt(view, i + 9));
            s.end = static_cast<std::uint16_t>(byteAt(view, i + 17) << 8 | byteAt(view, i + 25));
        }
        ++k;
    }
}
