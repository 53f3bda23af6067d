// The recovery methods, each a fixed way of decoding a recording other than
// the converter's, and the two passes over the recording that run them all.
#pragma once

#include <cstdint>
#include <vector>

#include "recover/cell_walker.h"
#include "recover/streams.h"
#include "recover/working_signal.h"
#include "tape/bit_track.h"
#include "wav/byte_source.h"
#include "wav/wave_header.h"

enum class ThresholdRule {
    Global,     // a quarter of the steepest value of the whole recording
    Following,  // a quarter of the steepest near each cell
    Median,     // half the median near each cell
    Least,      // a quarter of the least peak of the cell and its neighbours
};

struct RecoveryMethod {
    const char* name;
    Stream stream;
    ThresholdRule rule;
    bool measuredTiming;
    bool cutClicks;
};

// In the order they are tried and named. Few and fixed: every method is one
// more chance for a damaged program to pass an 8-bit checksum by luck.
inline constexpr RecoveryMethod kRecoveryMethods[] = {
    {"inverted polarity", Stream::Fall, ThresholdRule::Following, false, false},
    {"threshold following the signal", Stream::Rise, ThresholdRule::Following, false, false},
    {"threshold ignoring extreme pulses", Stream::Rise, ThresholdRule::Median, false, false},
    {"full-width edges", Stream::Rise, ThresholdRule::Global, false, false},
    {"smoothed against hiss", Stream::SmoothRise, ThresholdRule::Median, false, false},
    {"cell timing from the leader", Stream::Rise, ThresholdRule::Median, true, false},
    {"click cut out", Stream::Rise, ThresholdRule::Median, false, true},
    {"all methods together", Stream::SmoothRise, ThresholdRule::Least, true, true},
};
constexpr std::size_t kMethodCount = sizeof kRecoveryMethods / sizeof kRecoveryMethods[0];

// What the first pass learns: the working format and each bucket's steepest value.
struct RecoveryPlan {
    WorkingFormat format;
    std::uint64_t dataBytes;  // of whole frames, as the converter reads them
    BucketPeaks peaks;
};

// What one method decoded: bits with their clocks in frames, and which were doubtful.
struct MethodTrack {
    const RecoveryMethod* method;
    BitTrack bits;
    std::vector<std::uint8_t> doubtful;
};

// The thresholds of one method, per bucket.
std::vector<std::int32_t> methodThresholds(const RecoveryMethod& method, const BucketPeaks& peaks);

// First pass: the bucket peaks, gathered from the sample data as the exact
// decoding reads it (see SampleObserver), or read by planRecovery.
struct PlanGatherer {
    RecoveryPlan plan;
    PeakGatherer peaks;
    WorkingBuilder<PeakGatherer> builder;

    explicit PlanGatherer(const WaveHeader& header);
    PlanGatherer(const PlanGatherer&) = delete;
    SampleObserver observer();
    RecoveryPlan finish();
};

// The first pass on its own: the source stands at the first sample byte of an accepted header.
RecoveryPlan planRecovery(ByteSource& source, const WaveHeader& header);

// Second pass, over the same samples from their first byte: every method at once.
std::vector<MethodTrack> recoverTracks(ByteSource& source, const RecoveryPlan& plan);
