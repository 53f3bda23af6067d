/*
 * Turns the steepest value of each bucket into the level a sample must reach to count as a pulse
 * or a click, by one of five rules. The plain functions work over a complete array, looking afresh
 * at each bucket's neighbourhood. The tracker reaches the same values incrementally: each call to
 * advance resumes at the first bucket without a threshold and slides its window forward, so calls
 * must come in order with a count that does not shrink. A tracker serves one rule for its whole
 * life, because the window bounds and running state carry over between calls.
 */
#include "recover/thresholds.h"

#include <algorithm>

namespace {

// A threshold of at least 1: a level stretch (value 0) is never a pulse.
std::int32_t atLeastOne(std::int64_t t) { return static_cast<std::int32_t>(std::max<std::int64_t>(t, 1)); }

// The buckets within reach of b: [first, last).
std::size_t reachFirst(std::size_t b) { return b > kThresholdReach ? b - kThresholdReach : 0; }
// Clipped at n, so buckets near either end get a shorter window: of 100 buckets, bucket 20 sees
// [4, 37), bucket 0 only [0, 17).
std::size_t reachLast(std::size_t b, std::size_t n) { return std::min(n, b + kThresholdReach + 1); }

// Takes a copy because nth_element reorders it. It must not be empty; a window holds at least its
// own bucket. Of an even number of values this gives the upper middle one, as the tracker does.
std::int32_t medianOf(std::vector<std::int32_t> near) {
    auto middle = near.begin() + static_cast<std::ptrdiff_t>(near.size() / 2);
    std::nth_element(near.begin(), middle, near.end());
    return *middle;
}

std::vector<std::int32_t> scaledMedians(const std::vector<std::int32_t>& peaks, double times) {
    std::vector<std::int32_t> out(peaks.size());
    for (std::size_t b = 0; b < peaks.size(); ++b)
        out[b] = atLeastOne(static_cast<std::int64_t>(
            medianOf({peaks.begin() + static_cast<std::ptrdiff_t>(reachFirst(b)),
                      peaks.begin() + static_cast<std::ptrdiff_t>(reachLast(b, peaks.size()))}) * times));
    return out;
}

double medianScale(ThresholdRule rule) { return rule == ThresholdRule::ClickLevel ? kClickTimes : 0.5; }

}  // namespace

std::vector<std::int32_t> steepestSoFarThresholds(const std::vector<std::int32_t>& peaks) {
    std::vector<std::int32_t> out(peaks.size());
    for (std::size_t b = 0; b < peaks.size(); ++b)
        out[b] = atLeastOne(*std::max_element(peaks.begin(), peaks.begin() + static_cast<std::ptrdiff_t>(
                                                                               reachLast(b, peaks.size()))) / 4);
    return out;
}

// A peak of 4000 at bucket 10 among peaks of 800 lifts buckets 0 to 26 to 1000; bucket 27 no
// longer reaches it and is back at 200.
std::vector<std::int32_t> followingThresholds(const std::vector<std::int32_t>& peaks) {
    std::vector<std::int32_t> out(peaks.size());
    for (std::size_t b = 0; b < peaks.size(); ++b)
        out[b] = atLeastOne(*std::max_element(peaks.begin() + static_cast<std::ptrdiff_t>(reachFirst(b)),
                                              peaks.begin() + static_cast<std::ptrdiff_t>(reachLast(b, peaks.size()))) /
                            4);
    return out;
}

std::vector<std::int32_t> medianThresholds(const std::vector<std::int32_t>& peaks) { return scaledMedians(peaks, 0.5); }

std::vector<std::int32_t> clickLevels(const std::vector<std::int32_t>& peaks) { return scaledMedians(peaks, kClickTimes); }

std::int32_t clickLevel(std::int32_t median) { return atLeastOne(std::int64_t{median} * kClickTimes); }

std::vector<std::int32_t> leastThresholds(const std::vector<std::int32_t>& peaks) {
    std::vector<std::int32_t> out(peaks.size());
    for (std::size_t b = 0; b < peaks.size(); ++b) {
        std::int32_t least = peaks[b];
        if (b > 0) least = std::min(least, peaks[b - 1]);
        if (b + 1 < peaks.size()) least = std::min(least, peaks[b + 1]);
        out[b] = atLeastOne(least / 4);
    }
    return out;
}

std::vector<std::int32_t> thresholdsOf(ThresholdRule rule, const std::vector<std::int32_t>& peaks) {
    switch (rule) {
        case ThresholdRule::SteepestSoFar: return steepestSoFarThresholds(peaks);
        case ThresholdRule::Following: return followingThresholds(peaks);
        case ThresholdRule::Median: return medianThresholds(peaks);
        case ThresholdRule::Least: return leastThresholds(peaks);
        case ThresholdRule::ClickLevel: return clickLevels(peaks);
    }
    return {};
}

template <typename Peaks>
void ThresholdTracker::advance(const Peaks& peaks, std::size_t count, bool complete) {
    const std::size_t n = count;
    // A bucket's threshold is known once the buckets within reach after it are.
    const std::size_t known = complete ? n : n > kThresholdReach ? n - kThresholdReach : 0;
    // With 40 finished buckets and more to come, buckets 0 to 23 are settled: bucket 23 looks as
    // far as 39. Later peaks therefore cannot change a threshold already given.
    for (std::size_t b = out.size(); b < known; ++b) {
        const std::size_t wantLast = reachLast(b, n);
        switch (rule) {
            case ThresholdRule::SteepestSoFar:
                for (; last < wantLast; ++last) steepest = std::max(steepest, peaks[last]);
                out.push_back(atLeastOne(steepest / 4));
                break;
            case ThresholdRule::Following: {
                // A sliding maximum: candidates in a ring, each steeper than the ones after it.
                const std::size_t ring = best.size();
                // The k-th candidate from the front, wrapping round. The ring needs one place more
                // than the 33 buckets of a full window, since the new bucket enters before the
                // outdated one leaves.
                auto at = [&](std::size_t k) -> std::size_t& { return best[(bestFirst + k) % ring]; };
                for (; last < wantLast; ++last) {
                    while (bestCount > 0 && peaks[at(bestCount - 1)] <= peaks[last]) --bestCount;
                    at(bestCount++) = last;
                }
                // Cannot empty the ring: the newest bucket taken in is always a candidate and
                // never lies before b.
                while (at(0) < reachFirst(b)) {
                    bestFirst = (bestFirst + 1) % ring;
                    --bestCount;
                }
                out.push_back(atLeastOne(peaks[at(0)] / 4));
                break;
            }
            case ThresholdRule::Least: {
                std::int32_t least = peaks[b];
                if (b > 0) least = std::min(least, peaks[b - 1]);
                if (b + 1 < n) least = std::min(least, peaks[b + 1]);
                out.push_back(atLeastOne(least / 4));
                break;
            }
            case ThresholdRule::Median:
            case ThresholdRule::ClickLevel:
                // A sorted copy of the window slides along, one value in and one out.
                for (; last < wantLast; ++last)
                    sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), peaks[last]), peaks[last]);
                // Among equal values it does not matter which one goes. The peaks leaving the
                // window are read again here, so they must still be held.
                for (; first < reachFirst(b); ++first)
                    sorted.erase(std::lower_bound(sorted.begin(), sorted.end(), peaks[first]));
                // One median per threshold, so both arrays share the same bucket index.
                medians.push_back(sorted[sorted.size() / 2]);
                out.push_back(atLeastOne(static_cast<std::int64_t>(medians.back() * medianScale(rule))));
                break;
        }
    }
}

// The template's body is in this source file, so other sources can link only against the peak
// containers instantiated here.
template void ThresholdTracker::advance(const std::vector<std::int32_t>&, std::size_t, bool);
template void ThresholdTracker::advance(const BucketArray<std::int32_t>&, std::size_t, bool);
