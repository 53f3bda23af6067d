#include "recover/thresholds.h"

#include <algorithm>
#include <deque>

namespace {

// A threshold of at least 1: a level stretch (value 0) is never a pulse.
std::int32_t atLeastOne(std::int64_t t) { return static_cast<std::int32_t>(std::max<std::int64_t>(t, 1)); }

}  // namespace

std::vector<std::int32_t> globalThresholds(const std::vector<std::int32_t>& peaks) {
    const std::int32_t steepest = peaks.empty() ? 0 : *std::max_element(peaks.begin(), peaks.end());
    return std::vector<std::int32_t>(peaks.size(), atLeastOne(steepest / 4));
}

std::vector<std::int32_t> followingThresholds(const std::vector<std::int32_t>& peaks) {
    // A sliding maximum over [b - reach, b + reach]: a deque of candidates.
    std::vector<std::int32_t> out(peaks.size());
    std::deque<std::size_t> best;
    std::size_t added = 0;
    for (std::size_t b = 0; b < peaks.size(); ++b) {
        for (; added < peaks.size() && added <= b + kThresholdReach; ++added) {
            while (!best.empty() && peaks[best.back()] <= peaks[added]) best.pop_back();
            best.push_back(added);
        }
        while (best.front() + kThresholdReach < b) best.pop_front();
        out[b] = atLeastOne(peaks[best.front()] / 4);
    }
    return out;
}

namespace {

// The median of the bucket peaks within reach of each bucket, times `times`:
// a sorted copy of the window slides along, one value in and one out.
std::vector<std::int32_t> scaledMedians(const std::vector<std::int32_t>& peaks, double times) {
    std::vector<std::int32_t> out(peaks.size());
    std::vector<std::int32_t> sorted;
    std::size_t first = 0, last = 0;  // the window [first, last) of peaks in `sorted`
    for (std::size_t b = 0; b < peaks.size(); ++b) {
        const std::size_t wantFirst = b > kThresholdReach ? b - kThresholdReach : 0;
        const std::size_t wantLast = std::min(peaks.size(), b + kThresholdReach + 1);
        for (; last < wantLast; ++last) sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), peaks[last]), peaks[last]);
        for (; first < wantFirst; ++first) sorted.erase(std::lower_bound(sorted.begin(), sorted.end(), peaks[first]));
        out[b] = atLeastOne(static_cast<std::int64_t>(sorted[sorted.size() / 2] * times));
    }
    return out;
}

}  // namespace

std::vector<std::int32_t> medianThresholds(const std::vector<std::int32_t>& peaks) { return scaledMedians(peaks, 0.5); }

std::vector<std::int32_t> clickLevels(const std::vector<std::int32_t>& peaks) { return scaledMedians(peaks, 4); }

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
