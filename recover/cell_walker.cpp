#include "recover/cell_walker.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "tape/level1_signal.h"

namespace {

// Fixed timings: the converter's, 1/551, 1/408 and 1/275 s after the clock pulse.
constexpr double kWindowStart = 1.0 / 551, kWindowEnd = 1.0 / 408, kStep = 1.0 / 275;
// Measured timings, as parts of the cell: the data pulse stands at half a
// cell, the next clock pulse at a whole one, whatever the speed.
constexpr double kMeasuredStart = 0.35, kMeasuredEnd = 0.65, kMeasuredStep = 0.75;
// A clock-to-clock spacing this close to the cell is taken into the measure.
constexpr double kSpacingLow = 0.8, kSpacingHigh = 1.25;
// Samples on each side of a click that are cut with it.
constexpr std::size_t kClickReach = 2;

}  // namespace

CellWalker::CellWalker(const WalkerConfig& c, double workingRate, std::uint32_t frames, std::size_t bucketSize)
    : config(c), rate(workingRate), factor(frames), bucket(bucketSize), period(workingRate * kSignalCellSeconds) {
    retime();
}

std::size_t CellWalker::bucketOf(std::size_t n) const {
    if (n < knownStart) return n / bucket;
    while (n >= knownStart + bucket) {
        ++knownBucket;
        knownStart += bucket;
    }
    return knownBucket;
}

// Whether a click lies within reach of [from, to).
bool CellWalker::clickNear(const SignalWindow& w, std::size_t from, std::size_t to) const {
    if (!config.clickLevels || config.clickLevels->empty()) return false;
    const BucketArray<std::int32_t>& levels = *config.clickLevels;
    const BucketArray<std::uint8_t>& flagged = *config.clickBuckets;
    from = std::max(w.base + 1, from > kClickReach ? from - kClickReach : 0);
    to = std::min(w.readable(), to + kClickReach);
    if (from >= to) return false;
    bool any = false;
    for (std::size_t b = bucketOf(from); b * bucket < to && b < flagged.size() && !any; ++b) any = flagged[b] != 0;
    if (!any) return false;
    for (std::size_t i = from; i < to; ++i)
        if (w.value(config.stream, i) >= levels[std::min(i / bucket, levels.size() - 1)]) return true;
    return false;
}

// The first pulse in [from, to), or to: a value at or above the threshold
// that is no click.
template <Stream s>
std::size_t CellWalker::firstPulse(const SignalWindow& w, std::size_t from, std::size_t to) const {
    const std::uint8_t* flags = config.pulses->flags.data() - w.base;
    const bool cutsClicks = config.clickLevels != nullptr;
    std::size_t n = from;
    while (n < to) {
        // Eight flags at a time: most searches end within a few samples.
        if (n + 8 <= to) {
            std::uint64_t word;
            std::memcpy(&word, flags + n, sizeof word);
            if (word == 0) {
                n += 8;
                continue;
            }
            if constexpr (std::endian::native == std::endian::little) n += static_cast<std::size_t>(std::countr_zero(word)) / 8;
            else while (!flags[n]) ++n;
        } else if (!flags[n]) {
            ++n;
            continue;
        }
        if (!cutsClicks || !clickNear(w, n, n + 1)) return n;
        ++n;
    }
    return to;
}

void CellWalker::retime() {
    if (config.measuredTiming) {
        // Rounded to the nearest sample; the period is always positive.
        windowStart = static_cast<std::size_t>(kMeasuredStart * period + 0.5);
        windowEnd = static_cast<std::size_t>(kMeasuredEnd * period + 0.5);
        step = static_cast<std::size_t>(kMeasuredStep * period + 0.5);
    } else {
        windowStart = static_cast<std::size_t>(rate * kWindowStart);
        windowEnd = static_cast<std::size_t>(rate * kWindowEnd);
        step = static_cast<std::size_t>(rate * kStep);
    }
    step = std::max<std::size_t>(step, 1);
}

void CellWalker::walk(const SignalWindow& w, std::size_t limit, bool last) {
    switch (config.stream) {
        case Stream::Rise: walkStream<Stream::Rise>(w, limit, last); break;
        case Stream::Fall: walkStream<Stream::Fall>(w, limit, last); break;
        case Stream::SmoothRise: walkStream<Stream::SmoothRise>(w, limit, last); break;
    }
}

template <Stream s>
void CellWalker::walkStream(const SignalWindow& w, std::size_t limit, bool last) {
    limit = std::min(limit, w.readable());
    pos = std::max(pos, w.base + 1);
    for (;;) {
        const std::size_t start = windowStart, end = windowEnd;
        // Clock search, over gaps of any length.
        const std::size_t clock = firstPulse<s>(w, pos, limit);
        if (clock >= limit || (!last && clock + end + 1 > limit)) {
            pos = clock;
            return;
        }
        if (clock + start >= limit) {
            pos = limit;
            return;
        }
        const std::size_t stop = std::min(limit, clock + end + 1);
        const std::size_t data = firstPulse<s>(w, clock + start, stop);
        const unsigned bit = data != stop;
        std::uint8_t doubt = 0;
        const std::size_t cellEnd = std::min(limit, clock + static_cast<std::size_t>(period));
        if (config.clickLevels && clickNear(w, clock, cellEnd)) doubt |= kClickDoubt;
        bits.bit(origin + clock * factor, bit);
        doubtful.push_back(doubt);

        if (config.measuredTiming && haveClock) {
            const double spacing = static_cast<double>(clock - lastClock);
            if (spacing > kSpacingLow * period && spacing < kSpacingHigh * period) {
                period += (spacing - period) / 16;
                retime();
            }
        }
        lastClock = clock;
        haveClock = true;
        pos = clock + step;
    }
}
