#include "recover/cell_walker.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCellSeconds = 0.004;  // one nominal bit cell at 250 baud
// Fixed timings: the converter's, 1/551, 1/408 and 1/275 s after the clock pulse.
constexpr double kWindowStart = 1.0 / 551, kWindowEnd = 1.0 / 408, kStep = 1.0 / 275;
// Measured timings, as parts of the cell: the data pulse stands at half a
// cell, the next clock pulse at a whole one, whatever the speed.
constexpr double kMeasuredStart = 0.35, kMeasuredEnd = 0.65, kMeasuredStep = 0.75;
// A clock-to-clock spacing this close to the cell is taken into the measure.
constexpr double kSpacingLow = 0.8, kSpacingHigh = 1.25;
// Samples on each side of a click that are cut with it.
constexpr std::size_t kClickReach = 2;
// A value this part of the threshold, in the window of a 0, makes the cell doubtful.
constexpr double kNearMiss = 0.6;

}  // namespace

CellWalker::CellWalker(const WalkerConfig& c, double workingRate, std::uint32_t frames, std::size_t bucketSize)
    : config(c), rate(workingRate), factor(frames), bucket(bucketSize), period(workingRate * kCellSeconds) {}

std::int32_t CellWalker::threshold(std::size_t n) const {
    if (!config.thresholds) return config.fixedThreshold;
    const std::vector<std::int32_t>& t = *config.thresholds;
    const std::size_t b = n / bucket;
    return t.empty() ? 1 : t[std::min(b, t.size() - 1)];
}

bool CellWalker::isClick(const SignalWindow& w, std::size_t n) const {
    if (!config.clickFactor) return false;
    const std::size_t first = std::max(w.base + 1, n > kClickReach ? n - kClickReach : 0);
    const std::size_t last = std::min(w.readable(), n + kClickReach + 1);
    for (std::size_t i = first; i < last; ++i)
        if (w.value(config.stream, i) >= static_cast<std::int64_t>(config.clickFactor) * threshold(i)) return true;
    return false;
}

bool CellWalker::isPulse(const SignalWindow& w, std::size_t n) const {
    return w.value(config.stream, n) >= threshold(n) && !isClick(w, n);
}

void CellWalker::timings(std::size_t& start, std::size_t& end, std::size_t& step) const {
    if (config.measuredTiming) {
        start = static_cast<std::size_t>(std::lround(kMeasuredStart * period));
        end = static_cast<std::size_t>(std::lround(kMeasuredEnd * period));
        step = static_cast<std::size_t>(std::lround(kMeasuredStep * period));
    } else {
        start = static_cast<std::size_t>(rate * kWindowStart);
        end = static_cast<std::size_t>(rate * kWindowEnd);
        step = static_cast<std::size_t>(rate * kStep);
    }
    step = std::max<std::size_t>(step, 1);
}

void CellWalker::walk(const SignalWindow& w, std::size_t limit, bool last) {
    limit = std::min(limit, w.readable());
    pos = std::max(pos, w.base + 1);
    for (;;) {
        std::size_t start, end, step;
        timings(start, end, step);
        // Clock search, over gaps of any length.
        std::size_t clock = pos;
        while (clock < limit && !isPulse(w, clock)) ++clock;
        if (clock >= limit || (!last && clock + end + 1 > limit)) {
            pos = clock;
            return;
        }
        if (clock + start >= limit) {
            pos = limit;
            return;
        }
        const std::size_t stop = std::min(limit, clock + end + 1);
        unsigned bit = 0;
        std::int32_t strongest = 0;
        for (std::size_t n = clock + start; n < stop; ++n) {
            if (isPulse(w, n)) {
                bit = 1;
                break;
            }
            strongest = std::max(strongest, w.value(config.stream, n));
        }
        bool unsure = bit == 0 && strongest >= kNearMiss * threshold(clock);
        const std::size_t cellEnd = std::min(limit, clock + static_cast<std::size_t>(period));
        for (std::size_t n = clock; config.clickFactor && !unsure && n < cellEnd; ++n) unsure = isClick(w, n);
        bits.bit(clock * factor, bit);
        doubtful.push_back(unsure);

        if (config.measuredTiming && haveClock) {
            const double spacing = static_cast<double>(clock - lastClock);
            if (spacing > kSpacingLow * period && spacing < kSpacingHigh * period) period += (spacing - period) / 16;
        }
        lastClock = clock;
        haveClock = true;
        pos = clock + step;
    }
}
