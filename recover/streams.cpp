#include "recover/streams.h"

#include <algorithm>
#include <cmath>

std::size_t bucketSamples(double workingRate) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(workingRate * 0.004)));
}

void PeakGatherer::scan(std::size_t upTo) {
    BucketArray<std::int32_t>& rise = out.peaks[static_cast<std::size_t>(Stream::Rise)];
    BucketArray<std::int32_t>& fall = out.peaks[static_cast<std::size_t>(Stream::Fall)];
    BucketArray<std::int32_t>& smooth = out.peaks[static_cast<std::size_t>(Stream::SmoothRise)];
    if (upTo > next && rise.size() <= (upTo - 1) / out.bucket) {
        const std::size_t buckets = (upTo - 1) / out.bucket + 1;
        for (BucketArray<std::int32_t>* p : {&rise, &fall, &smooth}) p->resize(buckets, 0);
    }
    // A bucket at a time: the three streams' steepest values in one plain loop.
    const std::int32_t* w = window.samples.data() - window.base;
    if (next == 0 && upTo > 0) {
        // The smoothed stream has no value at 0.
        rise[0] = std::max(rise[0], valueAt<Stream::Rise>(w, 0));
        fall[0] = std::max(fall[0], valueAt<Stream::Fall>(w, 0));
        next = 1;
    }
    while (next < upTo) {
        const std::size_t b = next / out.bucket;
        const std::size_t stop = std::min(upTo, (b + 1) * out.bucket);
        std::int32_t up = rise[b], down = fall[b], smoothed = smooth[b];
        for (std::size_t n = next; n < stop; ++n) {
            up = std::max(up, valueAt<Stream::Rise>(w, n));
            down = std::max(down, valueAt<Stream::Fall>(w, n));
            smoothed = std::max(smoothed, valueAt<Stream::SmoothRise>(w, n));
        }
        rise[b] = up;
        fall[b] = down;
        smooth[b] = smoothed;
        next = stop;
    }
}

namespace {

// Flags every rule's samples of one stream from where they stand up to
// upTo (all stand at the same place): the values of each stretch go once
// through a small local array, so that the compiler sees that the flags it
// writes cannot change the samples it reads, and vectorises the loops.
template <Stream s>
void flagStream(const SignalWindow& w, std::size_t bucket, PulseFlags* const* group, std::size_t count,
                std::size_t upTo) {
    std::size_t n = w.base + group[0]->flags.size();
    if (upTo <= n) return;
    for (std::size_t r = 0; r < count; ++r) group[r]->flags.resize(upTo - w.base);
    const std::int32_t* v = w.samples.data() - w.base;
    if constexpr (s == Stream::SmoothRise) {
        if (n == 0) {  // the smoothed stream starts at 1
            for (std::size_t r = 0; r < count; ++r) group[r]->flags.data()[0] = 0;
            ++n;
        }
    }
    constexpr std::size_t kRun = 64;
    std::int32_t values[kRun];
    while (n < upTo) {
        const std::size_t b = n / bucket;
        const std::size_t stop = std::min(upTo, (b + 1) * bucket);
        for (std::size_t at = n; at < stop;) {
            const std::size_t k = std::min(kRun, stop - at);
            for (std::size_t i = 0; i < k; ++i) values[i] = valueAt<s>(v, at + i);
            for (std::size_t r = 0; r < count; ++r) {
                const BucketArray<std::int32_t>& t = *group[r]->thresholds;
                const std::int32_t limit = t.empty() ? 1 : t[std::min(b, t.size() - 1)];
                std::uint8_t* out = group[r]->flags.data() - w.base + at;
                for (std::size_t i = 0; i < k; ++i) out[i] = values[i] >= limit;
            }
            at += k;
        }
        n = stop;
    }
}

}  // namespace

void extendFlags(PulseFlags* const* group, std::size_t count, const SignalWindow& w, std::size_t bucket,
                 std::size_t upTo) {
    if (count == 0) return;
    upTo = std::min(upTo, w.readable());
    switch (group[0]->stream) {
        case Stream::Rise: flagStream<Stream::Rise>(w, bucket, group, count, upTo); break;
        case Stream::Fall: flagStream<Stream::Fall>(w, bucket, group, count, upTo); break;
        case Stream::SmoothRise: flagStream<Stream::SmoothRise>(w, bucket, group, count, upTo); break;
    }
}
