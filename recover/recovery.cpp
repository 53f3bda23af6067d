#include "recover/recovery.h"

#include <algorithm>
#include <memory>

#include "recover/thresholds.h"

namespace {

// Every method walks the same window of samples; what all of them have
// passed is dropped.
struct TrackSink {
    std::vector<CellWalker>& walkers;
    SignalWindow window;

    void take(const std::int32_t* values, std::size_t count) {
        window.samples.insert(window.samples.end(), values, values + count);
        const std::size_t limit = window.readable();
        std::size_t keepFrom = limit;
        for (CellWalker& w : walkers) {
            w.walk(window, limit, false);
            keepFrom = std::min(keepFrom, w.position());
        }
        // The smoothed stream reads one sample back; clicks are looked for a few around.
        keepFrom = keepFrom > 4 ? keepFrom - 4 : 0;
        if (keepFrom > window.base) {
            window.samples.erase(window.samples.begin(),
                                 window.samples.begin() + static_cast<std::ptrdiff_t>(keepFrom - window.base));
            window.base = keepFrom;
        }
    }
    void finish() {
        if (window.samples.empty()) return;
        const std::int32_t last = window.samples.back();
        window.samples.insert(window.samples.end(), 2, last);
        for (CellWalker& w : walkers) w.walk(window, window.readable() - 1, true);
    }
};

}  // namespace

std::vector<std::int32_t> methodThresholds(const RecoveryMethod& method, const BucketPeaks& peaks) {
    const std::vector<std::int32_t>& p = peaks.peaks[static_cast<std::size_t>(method.stream)];
    switch (method.rule) {
        case ThresholdRule::Global: return globalThresholds(p);
        case ThresholdRule::Following: return followingThresholds(p);
        case ThresholdRule::Median: return medianThresholds(p);
        case ThresholdRule::Least: return leastThresholds(p);
    }
    return {};
}

namespace {

RecoveryPlan emptyPlan(const WaveHeader& header) {
    RecoveryPlan plan{workingFormat(header.format), 0, {}};
    const std::uint64_t frameCount = header.format.nBlockAlign ? header.dataSize / header.format.nBlockAlign : 0;
    plan.dataBytes = std::min<std::uint64_t>(header.dataSize, frameCount * plan.format.step);
    plan.peaks.bucket = bucketSamples(plan.format.rate);
    return plan;
}

}  // namespace

PlanGatherer::PlanGatherer(const WaveHeader& header)
    : plan(emptyPlan(header)), peaks{plan.peaks, {}}, builder{plan.format, peaks} {}

SampleObserver PlanGatherer::observer() {
    return {this, [](void* context, const std::uint8_t* bytes, std::size_t count) {
                static_cast<PlanGatherer*>(context)->builder.feed(bytes, count);
            }};
}

RecoveryPlan PlanGatherer::finish() {
    peaks.finish();
    return std::move(plan);
}

RecoveryPlan planRecovery(ByteSource& source, const WaveHeader& header) {
    PlanGatherer gatherer(header);
    std::vector<std::uint8_t> buffer(kWorkingChunk);
    for (std::uint64_t consumed = 0; consumed < gatherer.plan.dataBytes;) {
        const std::size_t ask =
            static_cast<std::size_t>(std::min<std::uint64_t>(kWorkingChunk, gatherer.plan.dataBytes - consumed));
        const std::size_t got = source.read(source.context, buffer.data(), ask);
        gatherer.builder.feed(buffer.data(), got);
        consumed += got;
        if (got < ask) break;
    }
    return gatherer.finish();
}

std::vector<MethodTrack> recoverTracks(ByteSource& source, const RecoveryPlan& plan) {
    // One set of thresholds per stream and rule, shared by the methods that use it.
    std::vector<std::unique_ptr<std::vector<std::int32_t>>> thresholds(kMethodCount);
    std::unique_ptr<std::vector<std::int32_t>> clicks[kStreams];
    std::unique_ptr<std::vector<std::uint8_t>> clickBuckets[kStreams];
    std::vector<CellWalker> walkers;
    walkers.reserve(kMethodCount);
    for (std::size_t m = 0; m < kMethodCount; ++m) {
        const RecoveryMethod& method = kRecoveryMethods[m];
        const std::vector<std::int32_t>* shared = nullptr;
        for (std::size_t k = 0; k < m && !shared; ++k)
            if (kRecoveryMethods[k].stream == method.stream && kRecoveryMethods[k].rule == method.rule)
                shared = thresholds[k].get();
        if (!shared) {
            thresholds[m] = std::make_unique<std::vector<std::int32_t>>(methodThresholds(method, plan.peaks));
            shared = thresholds[m].get();
        }
        WalkerConfig config;
        config.stream = method.stream;
        config.thresholds = shared;
        config.measuredTiming = method.measuredTiming;
        std::unique_ptr<std::vector<std::int32_t>>& levels = clicks[static_cast<std::size_t>(method.stream)];
        std::unique_ptr<std::vector<std::uint8_t>>& flagged = clickBuckets[static_cast<std::size_t>(method.stream)];
        if (method.cutClicks && !levels) {
            const std::vector<std::int32_t>& peaks = plan.peaks.peaks[static_cast<std::size_t>(method.stream)];
            levels = std::make_unique<std::vector<std::int32_t>>(clickLevels(peaks));
            flagged = std::make_unique<std::vector<std::uint8_t>>(peaks.size());
            for (std::size_t b = 0; b < peaks.size(); ++b) (*flagged)[b] = peaks[b] >= (*levels)[b];
        }
        config.clickLevels = method.cutClicks ? levels.get() : nullptr;
        config.clickBuckets = method.cutClicks ? flagged.get() : nullptr;
        walkers.emplace_back(config, plan.format.rate, plan.format.factor, plan.peaks.bucket);
    }
    TrackSink sink{walkers, {}};
    readWorkingSignal(source, plan.dataBytes, plan.format, sink);
    sink.finish();
    std::vector<MethodTrack> tracks;
    for (std::size_t m = 0; m < kMethodCount; ++m)
        tracks.push_back({&kRecoveryMethods[m], std::move(walkers[m].bits), std::move(walkers[m].doubtful)});
    return tracks;
}
