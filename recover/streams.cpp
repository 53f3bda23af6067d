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
    const std::int32_t* w = window.samples.data() - window.base;
    if (next == 0 && upTo > 0) {
        // The smoothed stream has no value at 0.
        rise[0] = std::max(rise[0], w[1] - w[0]);
        fall[0] = std::max(fall[0], w[0] - w[1]);
        next = 1;
    }
    while (next < upTo) {
        const std::size_t b = next / out.bucket;
        const std::size_t stop = std::min(upTo, (b + 1) * out.bucket);
        std::int32_t up = rise[b], down = fall[b], smoothed = smooth[b];
        for (std::size_t n = next; n < stop; ++n) {
            const std::int32_t r = w[n + 1] - w[n];
            up = std::max(up, r);
            down = std::max(down, -r);
            smoothed = std::max(smoothed, w[n + 2] + w[n + 1] - w[n] - w[n - 1]);
        }
        rise[b] = up;
        fall[b] = down;
        smooth[b] = smoothed;
        next = stop;
    }
}

namespace {

template <Stream s>
inline std::int32_t valueAt(const std::int32_t* v, std::size_t n) {
    if constexpr (s == Stream::Rise) return v[n + 1] - v[n];
    else if constexpr (s == Stream::Fall) return v[n] - v[n + 1];
    else return v[n + 2] + v[n + 1] - v[n] - v[n - 1];
}

// Flags a bucket's stretch [n, stop) under one threshold: the values go
// through a small local array, so that the compiler sees that the flags it
// writes cannot change the samples it reads, and vectorises both loops.
template <Stream s>
void flagRun(const std::int32_t* v, std::uint8_t* out, std::size_t n, std::size_t stop, std::int32_t t) {
    constexpr std::size_t kRun = 64;
    std::int32_t values[kRun];
    while (n < stop) {
        const std::size_t k = std::min(kRun, stop - n);
        for (std::size_t i = 0; i < k; ++i) values[i] = valueAt<s>(v, n + i);
        for (std::size_t i = 0; i < k; ++i) out[n + i] = values[i] >= t;
        n += k;
    }
}

template <Stream s>
void flagStream(const SignalWindow& w, std::size_t bucket, const std::vector<std::int32_t>& thresholds,
                ByteRun& flags, std::size_t upTo) {
    std::size_t n = w.base + flags.size();
    if (upTo <= n) return;
    flags.resize(upTo - w.base);
    const std::int32_t* v = w.samples.data() - w.base;
    std::uint8_t* out = flags.data() - w.base;
    if constexpr (s == Stream::SmoothRise) {
        if (n == 0) out[n++] = 0;  // the smoothed stream starts at 1
    }
    while (n < upTo) {
        const std::size_t b = n / bucket;
        const std::size_t stop = std::min(upTo, (b + 1) * bucket);
        const std::int32_t t = thresholds.empty() ? 1 : thresholds[std::min(b, thresholds.size() - 1)];
        flagRun<s>(v, out, n, stop, t);
        n = stop;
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
