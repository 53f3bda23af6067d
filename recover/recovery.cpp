#include "recover/recovery.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace {

// Seconds of recording whose cells are asked for ahead; a longer one grows
// as it goes.
constexpr std::uint64_t kReservedSeconds = 2 * 3600;

// Samples on each side of a place that a walk may look at beyond it: the
// smoothed stream and the click search.
constexpr std::size_t kLookAround = 4;

// A threshold of one stream by one rule, shared by the methods that use it,
// with the samples at or above it.
struct SharedRule {
    Stream stream;
    ThresholdTracker tracker;
    PulseFlags flags;

    SharedRule(Stream s, ThresholdRule rule) : stream(s), tracker{rule}, flags{s, &tracker.out} {}
};

// Clicks of one stream: the level per bucket (from the stream's median
// rule), and which buckets hold one.
struct ClickRule {
    Stream stream;
    const ThresholdTracker* median;
    BucketArray<std::int32_t> levels = {};
    BucketArray<std::uint8_t> flagged = {};
};

// The one pass: each chunk of working samples adds to the bucket peaks, the
// thresholds that are then known, the pulse flags under them, and every
// walk as far as they reach.
struct TrackSink {
    PeakGatherer& gatherer;
    std::vector<std::unique_ptr<SharedRule>>& rules;
    std::vector<std::unique_ptr<ClickRule>>& clicks;
    std::vector<CellWalker>& walkers;
    std::vector<FlywheelWalker>& flywheels;
    std::size_t dropEvery;

    // Buckets whose peaks are final.
    std::size_t finished(bool complete) const {
        const std::size_t b = gatherer.next / gatherer.out.bucket;
        return complete ? gatherer.out.peaks[0].size() : b;
    }

    void advance(bool complete) {
        SignalWindow& window = gatherer.window;
        const std::size_t done = finished(complete);
        std::size_t known = done;
        for (auto& r : rules) {
            r->tracker.advance(gatherer.out.peaks[static_cast<std::size_t>(r->stream)], done, complete);
            known = std::min(known, r->tracker.out.size());
        }
        for (auto& c : clicks) {
            const BucketArray<std::int32_t>& peaks = gatherer.out.peaks[static_cast<std::size_t>(c->stream)];
            for (std::size_t b = c->levels.size(); b < c->median->medians.size(); ++b) {
                c->levels.push_back(clickLevel(c->median->medians[b]));
                c->flagged.push_back(peaks[b] >= c->levels.back());
            }
        }
        // Walk up to where every threshold and click level is known.
        const std::size_t edge = known * gatherer.out.bucket;
        // At the end, the last sample repeats twice: the last place that has a value of its own.
        std::size_t limit = complete ? window.readable() - 1
                                     : std::min(window.readable(), edge > kLookAround ? edge - kLookAround : 0);
        limit = std::max(limit, window.base);
        // The rules of each stream together: its values are made once.
        for (Stream stream : {Stream::Rise, Stream::Fall, Stream::SmoothRise}) {
            PulseFlags* group[kMethodCount + 1];
            std::size_t count = 0;
            for (auto& r : rules)
                if (r->stream == stream) group[count++] = &r->flags;
            extendFlags(group, count, window, gatherer.out.bucket, limit);
        }
        std::size_t keepFrom = limit;
        for (CellWalker& w : walkers) {
            w.walk(window, limit, complete);
            keepFrom = std::min(keepFrom, w.position());
        }
        for (FlywheelWalker& w : flywheels) {
            w.walk(window, limit, complete);
            keepFrom = std::min(keepFrom, w.position());
        }
        // Samples the walks and the peaks still need.
        keepFrom = std::min(keepFrom, gatherer.next);
        keepFrom = keepFrom > kLookAround ? keepFrom - kLookAround : 0;
        dropBuckets(keepFrom / gatherer.out.bucket);
        if (keepFrom > window.base) {
            const std::size_t dropped = keepFrom - window.base;
            window.samples.erase(window.samples.begin(), window.samples.begin() + static_cast<std::ptrdiff_t>(dropped));
            for (auto& r : rules) r->flags.dropFront(std::min(dropped, r->flags.flags.size()));
            window.base = keepFrom;
        }
    }

    // Lets go of the buckets that neither a walk (from `walked` on) nor a
    // threshold still to come needs, a few thousand at a time.
    void dropBuckets(std::size_t walked) {
        std::size_t drop = walked > 1 ? walked - 1 : 0;
        for (auto& r : rules) {
            const std::size_t needed = r->tracker.out.size();
            drop = std::min(drop, needed > kThresholdReach + 2 ? needed - kThresholdReach - 2 : 0);
        }
        if (drop < gatherer.out.peaks[0].base + dropEvery) return;
        for (auto& p : gatherer.out.peaks) p.dropBefore(drop);
        for (auto& r : rules) {
            r->tracker.out.dropBefore(drop);
            r->tracker.medians.dropBefore(drop);
        }
        for (auto& c : clicks) {
            c->levels.dropBefore(drop);
            c->flagged.dropBefore(drop);
        }
    }

    void take(const std::int32_t* values, std::size_t count) {
        SignalWindow& window = gatherer.window;
        window.samples.insert(window.samples.end(), values, values + count);
        gatherer.scan(window.readable());
        advance(false);
    }

    void finish() {
        SignalWindow& window = gatherer.window;
        if (window.samples.empty()) return;
        const std::int32_t lastSample = window.samples.back();
        window.samples.insert(window.samples.end(), 2, lastSample);
        gatherer.scan(window.end() - 3);
        advance(true);
    }
};

}  // namespace

std::vector<const RecoveryMethod*> mixMethods(bool withFlywheel) {
    std::vector<const RecoveryMethod*> methods;
    for (const RecoveryMethod& m : kRecoveryMethods)
        if (m.channel == 0 && (withFlywheel || !m.flywheel)) methods.push_back(&m);
    return methods;
}

const RecoveryMethod& recoveryMethod(const char* name) {
    for (const RecoveryMethod& m : kRecoveryMethods)
        if (std::string_view(m.name) == name) return m;
    return kRecoveryMethods[0];
}

// Everything the pass holds, from the first sample to the last.
struct RecoveryState {
    WorkingFormat format;
    std::uint64_t dataBytes;
    std::uint64_t fed = 0;
    BucketPeaks peaks;
    PeakGatherer gatherer{peaks, {}};
    std::vector<std::unique_ptr<SharedRule>> rules;
    std::vector<std::unique_ptr<ClickRule>> clicks;
    std::vector<CellWalker> walkers;
    std::vector<FlywheelWalker> flywheels;
    std::vector<const RecoveryMethod*> methods;
    TrackSink sink;
    WorkingBuilder<TrackSink> builder{format, sink};

    RecoveryState(const WorkingFormat& f, std::uint64_t bytes, std::size_t dropEvery)
        : format(f), dataBytes(bytes), sink{gatherer, rules, clicks, walkers, flywheels, dropEvery} {}
};

RecoveryPass::RecoveryPass(const WaveHeader& header, std::size_t dropEvery,
                           const std::vector<const RecoveryMethod*>& methods, std::uint64_t origin) {
    // Methods at 500 baud work at twice the rate: their pulses are half as wide.
    const bool level2 = std::any_of(methods.begin(), methods.end(),
                                    [](const RecoveryMethod* m) { return m->baud == kLevel2Baud; });
    const WorkingFormat format = workingFormat(header.format, level2 ? 2 * kWorkingRate : kWorkingRate);
    const std::uint64_t frameCount = header.format.nBlockAlign ? header.dataSize / header.format.nBlockAlign : 0;
    state = std::make_unique<RecoveryState>(format, std::min<std::uint64_t>(header.dataSize, frameCount * format.step),
                                            dropEvery);
    RecoveryState& st = *state;
    st.methods = methods;
    BucketPeaks& peaks = st.peaks;
    peaks.bucket = bucketSamples(format.rate);
    // The tracks of the whole recording, asked for once: growing by doubling
    // would hold up to twice as much at the end. A header may declare far
    // more than its file holds: no more than two hours are asked for ahead.
    const std::uint64_t declared = st.dataBytes / format.step / format.factor + 4;
    const auto samples = static_cast<std::size_t>(std::min<std::uint64_t>(declared, kReservedSeconds * format.rate));
    const std::size_t cells = static_cast<std::size_t>(static_cast<double>(samples) / (format.rate / 275)) + 2;

    std::vector<std::unique_ptr<SharedRule>>& rules = st.rules;
    std::vector<std::unique_ptr<ClickRule>>& clicks = st.clicks;
    std::vector<CellWalker>& walkers = st.walkers;
    std::vector<FlywheelWalker>& flywheels = st.flywheels;
    walkers.reserve(kMethodCount);
    flywheels.reserve(kMethodCount);
    for (const RecoveryMethod* m : methods) {
        const RecoveryMethod& method = *m;
        SharedRule* rule = nullptr;
        for (auto& r : rules)
            if (r->stream == method.stream && r->tracker.rule == method.rule) rule = r.get();
        if (!rule) {
            rules.push_back(std::make_unique<SharedRule>(method.stream, method.rule));
            rule = rules.back().get();
        }
        ClickRule* click = nullptr;
        if (method.cutClicks) {
            for (auto& c : clicks)
                if (c->stream == method.stream) click = c.get();
            if (!click) {
                // The click levels come from the stream's median rule.
                SharedRule* median = nullptr;
                for (auto& r : rules)
                    if (r->stream == method.stream && r->tracker.rule == ThresholdRule::Median) median = r.get();
                if (!median) {
                    rules.push_back(std::make_unique<SharedRule>(method.stream, ThresholdRule::Median));
                    median = rules.back().get();
                }
                clicks.push_back(std::make_unique<ClickRule>(ClickRule{method.stream, &median->tracker}));
                click = clicks.back().get();
            }
        }
        if (method.flywheel) {
            flywheels.emplace_back(format.rate, format.factor, &rule->flags,
                                   method.baud == kLevel2Baud ? kLevel2Speed : kLevel1Speed);
            flywheels.back().origin = origin;
            flywheels.back().bits.reserve(cells);
            flywheels.back().doubtful.reserve(cells);
            continue;
        }
        WalkerConfig config;
        config.stream = method.stream;
        config.measuredTiming = method.measuredTiming;
        config.clickLevels = click ? &click->levels : nullptr;
        config.clickBuckets = click ? &click->flagged : nullptr;
        config.pulses = &rule->flags;
        walkers.emplace_back(config, format.rate, format.factor, peaks.bucket);
        walkers.back().origin = origin;
        walkers.back().bits.reserve(cells);
        walkers.back().doubtful.reserve(cells);
    }
}

RecoveryPass::~RecoveryPass() = default;

std::uint64_t RecoveryPass::dataBytes() const { return state->dataBytes; }

void RecoveryPass::feed(const std::uint8_t* bytes, std::size_t count) {
    // Bytes past the frames the converter reads are not samples.
    const std::uint64_t left = state->dataBytes - std::min(state->dataBytes, state->fed);
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
    state->fed += n;
    if (n) state->builder.feed(bytes, n);
}

std::vector<MethodTrack> RecoveryPass::finish() {
    state->sink.finish();
    std::vector<MethodTrack> tracks;
    std::size_t cell = 0, flywheel = 0;
    for (const RecoveryMethod* m : state->methods) {
        if (m->flywheel) {
            FlywheelWalker& w = state->flywheels[flywheel++];
            tracks.push_back({m, std::move(w.bits), std::move(w.doubtful)});
        } else {
            CellWalker& w = state->walkers[cell++];
            tracks.push_back({m, std::move(w.bits), std::move(w.doubtful)});
        }
    }
    return tracks;
}

SampleObserver RecoveryPass::observer() {
    return {this, [](void* context, const std::uint8_t* bytes, std::size_t count) {
                static_cast<RecoveryPass*>(context)->feed(bytes, count);
            }};
}

std::vector<MethodTrack> recoverTracks(ByteSource& source, const WaveHeader& header,
                                       const std::vector<const RecoveryMethod*>& methods, const std::atomic<bool>* stop) {
    RecoveryPass pass(header, kDropBuckets, methods);
    std::vector<std::uint8_t> buffer(kWorkingChunk);
    for (std::uint64_t consumed = 0; consumed < pass.dataBytes();) {
        if (stop && stop->load(std::memory_order_relaxed)) return {};
        const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(kWorkingChunk, pass.dataBytes() - consumed));
        waitForInput(ask);
        const std::size_t got = source.read(source.context, buffer.data(), ask);
        pass.feed(buffer.data(), got);
        consumed += got;
        if (got < ask) break;
    }
    return pass.finish();
}

namespace {

// The given flywheels over `count` frames from frame `first`, each over the
// mix or its channel alone, in one reading.
std::vector<MethodTrack> flywheelsApart(ByteSource& source, const WaveFormat& format, std::uint64_t first,
                                        std::uint64_t count, const std::vector<const RecoveryMethod*>& methods) {
    const FrameLayout layout = frameLayout(format);
    const bool stereo = layout == FrameLayout::Stereo8 || layout == FrameLayout::Stereo16;
    const bool wide = layout == FrameLayout::Mono16 || layout == FrameLayout::Stereo16;
    const unsigned width = wide ? 2 : 1, step = frameStep(layout);
    WaveHeader mix{};
    mix.outcome = HeaderOutcome::Ok;
    mix.format = format;
    mix.format.nBlockAlign = static_cast<std::uint16_t>(step);
    mix.dataSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(count * step, 0xFFFFFFFFu / step * step));
    // Each channel as a mono recording of its own.
    WaveHeader mono = mix;
    mono.format = {1, 1, format.nSamplesPerSec, format.nSamplesPerSec * width, static_cast<std::uint16_t>(width),
                   static_cast<std::uint16_t>(wide ? 16 : 8), 0};
    mono.dataSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(count * width, 0xFFFFFFFFu / width * width));
    struct Apart {
        unsigned channel;  // 0: the mix; else its place in a frame, plus one
        std::unique_ptr<RecoveryPass> pass;
    };
    std::vector<Apart> passes;
    for (const RecoveryMethod* m : methods) {
        if (m->channel && !stereo) continue;
        passes.push_back({m->channel, std::make_unique<RecoveryPass>(m->channel ? mono : mix, kDropBuckets,
                                                                     std::vector<const RecoveryMethod*>{m}, first)});
    }
    std::vector<std::uint8_t> frames(kWorkingChunk / step * step), one(frames.size() / step * width);
    for (std::uint64_t read = 0; read < count;) {
        const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(frames.size() / step, count - read));
        const std::size_t got = source.read(source.context, frames.data(), ask * step) / step;
        for (Apart& a : passes) {
            if (a.channel == 0) {
                a.pass->feed(frames.data(), got * step);
                continue;
            }
            const std::size_t at = (a.channel - 1) * width;
            for (std::size_t f = 0; f < got; ++f) std::memcpy(&one[f * width], &frames[f * step + at], width);
            a.pass->feed(one.data(), got * width);
        }
        read += got;
        if (got < ask) break;
    }
    std::vector<MethodTrack> tracks;
    for (Apart& a : passes)
        for (MethodTrack& t : a.pass->finish()) tracks.push_back(std::move(t));
    return tracks;
}

}  // namespace

std::vector<MethodTrack> stretchTracks(ByteSource& source, const WaveFormat& format, std::uint64_t first,
                                       std::uint64_t count, bool channelsAlone) {
    std::vector<const RecoveryMethod*> methods;
    for (const RecoveryMethod& m : kRecoveryMethods)
        if (m.flywheel && (channelsAlone || m.channel == 0)) methods.push_back(&m);
    return flywheelsApart(source, format, first, count, methods);
}

MethodTrack level2StretchTrack(ByteSource& source, const WaveFormat& format, std::uint64_t first, std::uint64_t count) {
    std::vector<MethodTrack> tracks = flywheelsApart(source, format, first, count, {&kLevel2Flywheel});
    return tracks.empty() ? MethodTrack{&kLevel2Flywheel, {}, {}} : std::move(tracks.front());
}
