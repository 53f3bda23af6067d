#include "recover/cycle_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "tape/highspeed_signal.h"
#include "tape/neighbour_heights.h"

namespace {


// A 1's cycle needs this many frames to be timed: 8,000 Hz gives 2.9.
constexpr double kFewestCycleFrames = 2.5;
// DC and hum below this are taken off before the rises are found.
constexpr double kHighPassHz = 300;
// The working rate the samples are summed down to, at most.
constexpr std::uint32_t kCycleWorkingRate = 11025;
// The recent peak is taken over blocks of working samples (some 6 ms),
// this one and the one before.
constexpr std::size_t kPeakBlock = 64;
// The hysteresis: this part of the recent peak either side of zero.
constexpr double kHysteresis = 0.3;
// A cycle this close to the split (in 1's cycles) is in doubt, and so is one
// whose height stands this far from the last cycles'.
constexpr double kNearSplit = 0.2, kNearestSplit = 0.05;
// Lengths, in 1's cycles, that a clean cycle keeps: a 1 of 0.75 to 1.3, a 0
// of 1.7 to 2.35.
constexpr double kShortest = 0.75, kLongest1 = 1.3, kShortest0 = 1.7, kLongest0 = 2.35;
constexpr double kLowTop = 0.5, kHighTop = 1.8;
// How fast the 1's cycle follows the cycles, and how far it may go.
constexpr double kCycleGain = 1.0 / 16;
constexpr double kCycleLow = 0.75, kCycleHigh = 1.33;

}  // namespace

namespace {

WorkingFormat cycleFormat(const WaveFormat& f) {
    const FrameLayout layout = frameLayout(f);
    const std::uint32_t factor = std::max<std::uint32_t>(1, f.nSamplesPerSec / kCycleWorkingRate);
    return {layout, frameStep(layout), factor, static_cast<double>(f.nSamplesPerSec) / factor};
}

}  // namespace

CycleReader::CycleReader(const WaveFormat& f, BitTrack& out, std::vector<std::uint8_t>& doubts, bool inverted)
    : format(cycleFormat(f)), track(out), doubt(doubts), builder{format, *this}, invert(inverted),
      highPass(1 - std::exp(-2 * 3.14159265358979 * kHighPassHz / format.rate)),
      unit(f.nSamplesPerSec * kHighSpeedShortSeconds), nominal(unit) {}

void CycleReader::see(const std::uint8_t* bytes, std::size_t count) {
    // Less than 2.5 frames a 1's cycle leave no rise to time.
    if (nominal < kFewestCycleFrames) return;
    builder.feed(bytes, count);
}

void CycleReader::take(const std::int32_t* values, std::size_t count) {
    std::int64_t v[kPeakBlock];
    // The peak a block at a time: each sample is then a few compares.
    for (std::size_t from = 0; from < count; from += kPeakBlock) {
        const std::size_t n = std::min(kPeakBlock, count - from);
        // DC and hum taken off (a one-pole high-pass), and the polarity asked for.
        for (std::size_t i = 0; i < n; ++i) {
            const double x = invert ? -static_cast<double>(values[from + i]) : values[from + i];
            level += (x - level) * highPass;
            v[i] = static_cast<std::int64_t>(x - level);
        }
        std::int64_t blockTop = 0;
        for (std::size_t i = 0; i < n; ++i) blockTop = std::max(blockTop, v[i] < 0 ? -v[i] : v[i]);
        // The level of this block and the one before: a dropout's level is taken up within a block.
        peak = static_cast<double>(std::max(blockTop, lastBlockTop));
        lastBlockTop = blockTop;
        const auto h = static_cast<std::int64_t>(kHysteresis * peak);
        const std::int64_t m = h / 2;
        // Only samples above half the hysteresis or below it can change
        // anything: those first, without a branch, then each of them.
        std::uint64_t events = 0;
        for (std::size_t i = 0; i < n; ++i)
            events |= static_cast<std::uint64_t>((v[i] > m) | (v[i] < -h)) << i;
        while (events) {
            const auto i = static_cast<std::size_t>(std::countr_zero(events));
            events &= events - 1;
            const std::int64_t x = v[i];
            const std::int64_t previous = i ? v[i - 1] : before;
            // Where it rose through half the hysteresis: ringing around zero
            // (a resampler's, after a step) moves no rise.
            if (previous <= m && x > m) {
                const double at = static_cast<double>(frames + (i + 1) * format.factor) - format.factor / 2.0;
                lastZero = at - format.factor * static_cast<double>(x - m) / static_cast<double>(x - previous);
            }
            if (x < -h) {
                side = -1;
            } else if (x > h) {
                if (side < 0) rise(lastZero);
                side = 1;
            }
            top = std::max(top, x);
        }
        before = v[n - 1];
        frames += n * format.factor;
    }
}

void CycleReader::rise(double at) {
    if (lastRise >= 0) {
        const double d = at - lastRise;
        if (d <= kCycleGap * unit) {
            const bool one = d < kCycleSplit * unit || d >= kCyclePaused * unit;
            track.bit(static_cast<std::size_t>(lastRise), one ? 1u : 0u);
            // In doubt: a length far from both a 1's and a 0's (a rise missed
            // or one too many), or near the split between them. Lengths are
            // known to a working sample: the ranges widen by half of one.
            const double units = d / unit, q = format.factor / (2 * unit);
            const bool near = std::fabs(units - kCycleSplit) < std::max(kNearestSplit, kNearSplit - q) ||
                              units < kShortest - q || (units > kLongest1 + q && units < kShortest0 - q) ||
                              units > kLongest0 + q;
            doubt.push_back(near ? 1 : 0);
            heights.push_back(static_cast<float>(top));
            groups.push_back(one ? 1 : 0);
            if (d < kCyclePaused * unit)
                unit = std::clamp(unit + ((one ? d : d / 2) - unit) * kCycleGain, kCycleLow * nominal, kCycleHigh * nominal);
        } else {
            unit = nominal;  // a gap: the cycle is measured anew after it
        }
    }
    lastRise = at;
    top = 0;
}

void CycleReader::finish() {
    // Each cycle against the cycles of its own bit around it: a worn tape's
    // 1s are lower than its 0s, and a dropout's edge is no fault.
    for (std::size_t i = 0; i < heights.size() && i < doubt.size(); ++i)
        if (standsOut(heights, groups, i, heights[i], kLowTop, kHighTop)) doubt[i] = 1;
}
