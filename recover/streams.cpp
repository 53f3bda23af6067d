#include "recover/streams.h"

#include <algorithm>
#include <cmath>

std::size_t bucketSamples(double workingRate) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(workingRate * 0.004)));
}

void PeakGatherer::scan(std::size_t upTo) {
    std::vector<std::int32_t>& rise = out.peaks[static_cast<std::size_t>(Stream::Rise)];
    std::vector<std::int32_t>& fall = out.peaks[static_cast<std::size_t>(Stream::Fall)];
    std::vector<std::int32_t>& smooth = out.peaks[static_cast<std::size_t>(Stream::SmoothRise)];
    if (upTo > next && rise.size() <= (upTo - 1) / out.bucket) {
        const std::size_t buckets = (upTo - 1) / out.bucket + 1;
        for (std::vector<std::int32_t>* p : {&rise, &fall, &smooth}) p->resize(buckets, 0);
    }
    // A bucket at a time: the three streams' steepest values in one plain loop.
    while (next < upTo) {
        const std::size_t b = next / out.bucket;
        const std::size_t stop = std::min(upTo, (b + 1) * out.bucket);
        std::int32_t up = rise[b], down = fall[b], smoothed = smooth[b];
        const std::int32_t* w = window.samples.data() - window.base;
        for (std::size_t n = next; n < stop; ++n) {
            const std::int32_t r = w[n + 1] - w[n];
            up = std::max(up, r);
            down = std::max(down, -r);
            if (n > 0) smoothed = std::max(smoothed, w[n + 2] + w[n + 1] - w[n] - w[n - 1]);
        }
        rise[b] = up;
        fall[b] = down;
        smooth[b] = smoothed;
        next = stop;
    }
}

void PeakGatherer::take(const std::int32_t* values, std::size_t count) {
    window.samples.insert(window.samples.end(), values, values + count);
    scan(window.readable());
    // Keep the samples the next values still need: from one before `next`.
    const std::size_t from = std::max(window.base, next > 0 ? next - 1 : 0);
    window.samples.erase(window.samples.begin(), window.samples.begin() + static_cast<std::ptrdiff_t>(from - window.base));
    window.base = from;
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

namespace {

template <Stream s>
void flagStream(const SignalWindow& w, std::size_t bucket, const std::vector<std::int32_t>& thresholds,
                std::vector<std::uint8_t>& flags, std::size_t upTo) {
    std::size_t n = w.base + flags.size();
    if (upTo <= n) return;
    flags.resize(upTo - w.base);
    const std::int32_t* v = w.samples.data() - w.base;
    std::uint8_t* out = flags.data() - w.base;
    while (n < upTo) {
        const std::size_t b = n / bucket;
        const std::size_t stop = std::min(upTo, (b + 1) * bucket);
        const std::int32_t t = thresholds.empty() ? 1 : thresholds[std::min(b, thresholds.size() - 1)];
        if constexpr (s == Stream::SmoothRise) {
            if (n == 0) out[n++] = 0;
        }
        for (; n < stop; ++n) {
            std::int32_t x;
            if constexpr (s == Stream::Rise) x = v[n + 1] - v[n];
            else if constexpr (s == Stream::Fall) x = v[n] - v[n + 1];
            else x = v[n + 2] + v[n + 1] - v[n] - v[n - 1];
            out[n] = x >= t;
        }
    }
}

}  // namespace

void PulseFlags::extendTo(const SignalWindow& w, std::size_t bucket, std::size_t upTo) {
    upTo = std::min(upTo, w.readable());
    switch (stream) {
        case Stream::Rise: flagStream<Stream::Rise>(w, bucket, *thresholds, flags, upTo); break;
        case Stream::Fall: flagStream<Stream::Fall>(w, bucket, *thresholds, flags, upTo); break;
        case Stream::SmoothRise: flagStream<Stream::SmoothRise>(w, bucket, *thresholds, flags, upTo); break;
    }
}
