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

std::vector<std::int32_t> medianThresholds(const std::vector<std::int32_t>& peaks) {
    std::vector<std::int32_t> out(peaks.size());
    std::vector<std::int32_t> near;
    for (std::size_t b = 0; b < peaks.size(); ++b) {
        const std::size_t first = b > kThresholdReach ? b - kThresholdReach : 0;
        const std::size_t last = std::min(peaks.size(), b + kThresholdReach + 1);
        near.assign(peaks.begin() + static_cast<std::ptrdiff_t>(first), peaks.begin() + static_cast<std::ptrdiff_t>(last));
        auto middle = near.begin() + static_cast<std::ptrdiff_t>(near.size() / 2);
        std::nth_element(near.begin(), middle, near.end());
        out[b] = atLeastOne(*middle / 2);
    }
    return out;
}
