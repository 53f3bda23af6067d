#include "recover/cycle_reader.h"

#include <algorithm>
#include <cmath>

#include "tape/highspeed_signal.h"
#include "tape/neighbour_heights.h"

namespace {


// A 1's cycle needs this many frames to be timed: 8,000 Hz gives 2.9.
constexpr double kFewestCycleFrames = 2.5;
// DC and hum are taken off as the mean over this long (some 32 1's
// cycles): a square wave's swing moves it by a 32nd at most.
constexpr double kLevelSeconds = 0.008;
// The working rate the samples are summed down to, at most.
constexpr std::uint32_t kCycleWorkingRate = 11025;
// A sample this part of the recent peak from zero sets the sign: flicker
// about zero (silence, 8-bit steps) cuts no half-cycle.
constexpr double kDeadBand = 0.03;
// A half-cycle lower than kWiggle of both its neighbours, or than
// kFarWiggle of the highest on both sides of it within kWiggleReach
// seconds, is a wiggle. A worn tape's 1s are lower than its 0s, but not so.
constexpr double kWiggle = 0.3, kFarWiggle = 0.15, kWiggleReach = 0.0015;
// A half-cycle shorter than this part of a 1's cycle, at any height, is a
// click's: it joins its neighbours too, where a 1's cycle is this many
// working samples or more (at 8,000 Hz a 1's half may be one sample).
constexpr double kClickHalf = 0.3, kClickSamples = 3.5;
// A rise is timed where it last passed this part of its half-cycle's height
// on the way up to it: on the cycle's steep edge, not on the slow return of
// a step after a pause, which the high-pass lifts above zero.
constexpr double kRiseLevel = 0.3;
// A cycle this close to the split (in 1's cycles) is in doubt, and so is one
// whose height stands this far from the last cycles'.
constexpr double kNearSplit = 0.2, kNearestSplit = 0.05;
// Lengths, in 1's cycles, that a clean cycle keeps: a 1 of 0.75 to 1.3, a 0
// of 1.7 to 2.35.
constexpr double kShortest = 0.75, kLongest1 = 1.3, kShortest0 = 1.7, kLongest0 = 2.35;
constexpr double kLowTop = 0.5, kHighTop = 1.8;
// Cycles of its own bit each side that a cycle's height is judged against:
// some 5 ms, so that a dip of 20 ms is a step down and up, not a weak run.
constexpr std::size_t kCycleNeighbours = 4;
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
      window(std::clamp<std::uint64_t>(static_cast<std::uint64_t>(std::lround(kLevelSeconds * format.rate)), 8, kLevelRing - 1)),
      unit(f.nSamplesPerSec * kHighSpeedShortSeconds), nominal(unit) {}

void CycleReader::see(const std::uint8_t* bytes, std::size_t count) {
    // Less than 2.5 frames a 1's cycle leave no rise to time.
    if (nominal < kFewestCycleFrames) return;
    builder.feed(bytes, count);
}

void CycleReader::take(const std::int32_t* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // DC and hum taken off: each sample less the mean of the samples
        // around it, over many cycles, which a square wave's own swing
        // barely moves; and the polarity asked for.
        const std::int32_t x = invert ? -values[i] : values[i];
        raw[fed % kLevelRing] = x;
        rawSum += x;
        if (fed >= window) rawSum -= raw[(fed - window) % kLevelRing];
        ++fed;
        if (fed <= window / 2) continue;
        const std::uint64_t centre = fed - 1 - window / 2;
        const double mean = static_cast<double>(rawSum) / static_cast<double>(std::min<std::uint64_t>(fed, window));
        pending[pendingCount++] = raw[centre % kLevelRing] - std::llround(mean);
        if (pendingCount == kBlock) {
            cut(pending, pendingCount);
            pendingCount = 0;
        }
    }
}

void CycleReader::cut(const std::int64_t* v, std::size_t n) {
    if (n == 0) return;
    std::int64_t blockTop = 0;
    for (std::size_t i = 0; i < n; ++i) blockTop = std::max(blockTop, v[i] < 0 ? -v[i] : v[i]);
    peak = static_cast<double>(std::max(blockTop, lastBlockTop));
    lastBlockTop = blockTop;
    const auto band = std::max<std::int64_t>(1, static_cast<std::int64_t>(kDeadBand * peak));
    for (std::size_t i = 0; i < n; ++i, ++taken) {
        const std::int64_t x = v[i];
        const std::int64_t previous = i ? v[i - 1] : before;
        recent[taken % kRecent] = x;
        // Where it passed through zero towards the other sign.
        if ((now.sign >= 0 && previous >= 0 && x < 0) || (now.sign <= 0 && previous <= 0 && x > 0))
            lastZero = timeOf(taken) - format.factor * static_cast<double>(x) / static_cast<double>(x - previous);
        const int sign = x > band ? 1 : x < -band ? -1 : 0;
        if (sign != 0 && sign != now.sign) {
            if (now.sign != 0) close(now);
            now = {lastZero >= 0 ? lastZero : timeOf(taken), sign * x, sign, taken};
        } else if (now.sign != 0 && now.sign * x > now.height) {
            now.height = now.sign * x;
            now.top = taken;
        }
    }
    before = v[n - 1];
}

double CycleReader::timeOf(std::uint64_t sample) const {
    return static_cast<double>((sample + 1) * format.factor) - format.factor / 2.0;
}

void CycleReader::close(Half h) {
    // A rise timed on the way up to its top, where the samples kept reach.
    if (h.sign > 0 && taken - h.top < kRecent) {
        const auto level = static_cast<std::int64_t>(kRiseLevel * static_cast<double>(h.height));
        for (std::uint64_t k = h.top; k > 0 && taken - k < kRecent - 1; --k) {
            const std::int64_t x = recent[k % kRecent], below = recent[(k - 1) % kRecent];
            if (below <= level && x > level) {
                h.start = timeOf(k) - format.factor * static_cast<double>(x - level) / static_cast<double>(x - below);
                break;
            }
        }
    }
    held.push_back(h);
    settle(false);
}

void CycleReader::settle(bool last) {
    // Each half-cycle against its neighbours, and against the highest of
    // those within kWiggleReach before it and after it (hiss in castool's
    // pause after the sync byte): a wiggle joins its neighbours. A dip's
    // first half-cycles have low ones after them.
    const double reach = kWiggleReach * format.rate * format.factor;
    while (next + 1 < held.size()) {
        const double end = held[next + 1].start;
        if (!last && held.back().start - end < reach) break;
        std::int64_t before = held[next - 1].height, after = held[next + 1].height;
        for (std::size_t j = next - 1; j-- > 0 && held[j + 1].start >= held[next].start - reach;)
            before = std::max(before, held[j].height);
        for (std::size_t j = next + 2; j < held.size() && held[j].start <= end + reach; ++j)
            after = std::max(after, held[j].height);
        const auto x = static_cast<double>(held[next].height);
        const auto nearest = static_cast<double>(std::min(held[next - 1].height, held[next + 1].height));
        const bool click = nominal >= kClickSamples * format.factor && end - held[next].start < kClickHalf * unit;
        if (!click && x >= kWiggle * nearest && x >= kFarWiggle * static_cast<double>(std::min(before, after))) {
            ++next;
            continue;
        }
        Half& a = held[next - 1];
        const Half& b = held[next + 1];
        if (b.height > a.height) {
            a.height = b.height;
            a.top = b.top;
        }
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(next), held.begin() + static_cast<std::ptrdiff_t>(next + 2));
    }
    // Those that no wiggle can join any more go on; a few are kept to look back on.
    while (emitted + 1 < next) emit(held[emitted++]);
    while (emitted > 0 && held.size() > 2 && held[1].start < held[next].start - 2 * reach) {
        held.erase(held.begin());
        --emitted;
        --next;
    }
    if (last) {
        while (emitted < held.size()) emit(held[emitted++]);
        emit({-1, 0, 0, 0});
        // The last cycle has no rise after it: a gap.
        if (lastRise >= 0) rise(lastRise + 2 * kCycleGap * unit, 0);
        held.clear();
        emitted = 0;
        next = 1;
    }
}

void CycleReader::emit(const Half& h) {
    // A cycle's height is from its top to its bottom: hum left over moves
    // its halves, not that.
    if (rising.sign > 0) {
        rise(rising.start, rising.height + (h.sign < 0 ? h.height : rising.height));
        fall = h.sign < 0 ? h.start : -1;
    }
    rising = h.sign > 0 ? h : Half{-1, 0, 0, 0};
}

void CycleReader::rise(double at, std::int64_t height) {
    if (lastRise >= 0) {
        double d = at - lastRise;
        // Before a gap (the tape ended, or broke off), the cycle's first half
        // tells its length, and the first cycle after it is in doubt (a
        // program that goes on lost cycles there).
        // The cycle's first half, doubled: a 1's when the cycle ends in a pause.
        const double firstHalf = fall > lastRise ? 2 * (fall - lastRise) : d;
        // A long cycle long in its first half too is a 0 held: the Model III
        // holds the line through its pause before the first start bit.
        const bool held = d >= kCyclePaused * unit && d <= kCycleHeld * unit && firstHalf >= kCycleSplit * unit;
        const bool gap = d > kCycleGap * unit && !held;
        if (gap && fall > lastRise && firstHalf < kCyclePaused * unit) d = firstHalf;
        if (d <= kCycleGap * unit || held) {
            const bool one = !held && (d < kCycleSplit * unit || d >= kCyclePaused * unit);
            track.bit(static_cast<std::size_t>(lastRise), one ? 1u : 0u);
            // In doubt: a length far from both a 1's and a 0's (a rise missed
            // or one too many), or near the split between them. Lengths are
            // known to a working sample: the ranges widen by half of one.
            const double units = d / unit, q = format.factor / (2 * unit);
            const bool near = std::fabs(units - kCycleSplit) < std::max(kNearestSplit, kNearSplit - q) ||
                              units < kShortest - q || (units > kLongest1 + q && units < kShortest0 - q) ||
                              units > kLongest0 + q;
            doubt.push_back(near || afterGap ? 1 : 0);
            afterGap = false;
            heights.push_back(static_cast<float>(lastHeight));
            groups.push_back(one ? 1 : 0);
            if (d < kCyclePaused * unit)
                unit = std::clamp(unit + ((one ? d : d / 2) - unit) * kCycleGain, kCycleLow * nominal, kCycleHigh * nominal);
        }
        if (gap) {
            unit = nominal;  // measured anew after it
            afterGap = true;
        }
    }
    lastRise = at;
    lastHeight = height;
}

void CycleReader::finish() {
    // The last samples, each less the mean of those up to the end.
    for (std::uint64_t centre = fed > window / 2 ? fed - window / 2 : 0; centre < fed; ++centre) {
        const std::uint64_t first = fed > window ? fed - window : 0;
        const double mean = static_cast<double>(rawSum) / static_cast<double>(fed - first);
        pending[pendingCount++] = raw[centre % kLevelRing] - std::llround(mean);
        if (pendingCount == kBlock) {
            cut(pending, pendingCount);
            pendingCount = 0;
        }
    }
    cut(pending, pendingCount);
    pendingCount = 0;
    if (now.sign != 0) close(now);
    now = {-1, 0, 0, 0};
    settle(true);
    // Each cycle against the cycles of its own bit around it: a worn tape's
    // 1s are lower than its 0s, and a dropout's edge is no fault.
    for (std::size_t i = 0; i < heights.size() && i < doubt.size(); ++i)
        if (standsOut(heights, groups, i, heights[i], kLowTop, kHighTop, kCycleNeighbours)) doubt[i] = 1;
}
