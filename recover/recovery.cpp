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
    }
    return {};
}

RecoveryPlan planRecovery(ByteSource& source, const WaveHeader& header) {
    RecoveryPlan plan{workingFormat(header.format), 0, {}};
    const std::uint64_t frameCount = header.dataSize / header.format.nBlockAlign;
    plan.dataBytes = std::min<std::uint64_t>(header.dataSize, frameCount * plan.format.step);
    plan.peaks.bucket = bucketSamples(plan.format.rate);
    PeakGatherer gatherer{plan.peaks, {}};
    readWorkingSignal(source, plan.dataBytes, plan.format, gatherer);
    gatherer.finish();
    return plan;
}

std::vector<MethodTrack> recoverTracks(ByteSource& source, const RecoveryPlan& plan) {
    // One set of thresholds per stream and rule, shared by the methods that use it.
    std::vector<std::unique_ptr<std::vector<std::int32_t>>> thresholds(kMethodCount);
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
        config.clickFactor = method.cutClicks ? kClickFactor : 0;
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
