#include "recover/streams.h"

#include <algorithm>
#include <cmath>

std::size_t bucketSamples(double workingRate) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(workingRate * 0.004)));
}

void PeakGatherer::scan(std::size_t upTo) {
    for (; next < upTo; ++next) {
        const std::size_t b = next / out.bucket;
        for (std::size_t s = 0; s < kStreams; ++s) {
            std::vector<std::int32_t>& peaks = out.peaks[s];
            if (peaks.size() <= b) peaks.resize(b + 1, 0);
            peaks[b] = std::max(peaks[b], window.value(static_cast<Stream>(s), next));
        }
    }
}

void PeakGatherer::take(const std::int32_t* values, std::size_t count) {
    window.samples.insert(window.samples.end(), values, values + count);
    scan(window.readable());
    // Keep the samples the next values still need.
    const std::size_t keep = window.end() - std::min(window.end(), next - std::min<std::size_t>(next, 1));
    window.samples.erase(window.samples.begin(), window.samples.end() - static_cast<std::ptrdiff_t>(keep));
    window.base = window.end() - keep;
}

void PeakGatherer::finish() {
    // The last rise needs one sample after it: pad with the last sample.
    if (!window.samples.empty()) {
        const std::int32_t last = window.samples.back();
        window.samples.push_back(last);
        window.samples.push_back(last);
        scan(window.end() - 3);
    }
}
