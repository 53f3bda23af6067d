// The recovery methods, each a fixed way of decoding a recording other than
// the converter's, and the one pass over the recording that runs them all.
#pragma once

#include <atomic>

#include <cstdint>
#include <memory>
#include <vector>

#include "recover/cell_walker.h"
#include "recover/flywheel_walker.h"
#include "recover/streams.h"
#include "recover/thresholds.h"
#include "recover/working_signal.h"
#include "tape/bit_track.h"
#include "tape/edge_signal.h"
#include "wav/byte_source.h"
#include "wav/wave_header.h"

struct RecoveryMethod {
    const char* name;
    Stream stream;
    ThresholdRule rule;  // the flywheel: where it hunts for its first clock pulse
    bool measuredTiming;
    bool cutClicks;
    bool flywheel = false;  // the clock kept through what the cells lose, pulses by their shape
    unsigned channel = 0;   // 0: the converter's mix; 1, 2: the left or right channel of a stereo recording alone
    unsigned baud = 250;    // the flywheel's speed: 250, or 500 for Level II tapes
};

// Few and fixed: every method is one more chance for a damaged program to
// pass an 8-bit checksum by luck. The order names a program that several methods give: the first that
// does, the more usual faults first, so that a pulse shape that decodes
// either way up is not called inverted.
inline constexpr RecoveryMethod kRecoveryMethods[] = {
    {"threshold following the signal", Stream::Rise, ThresholdRule::Following, false, false},
    {"threshold ignoring extreme pulses", Stream::Rise, ThresholdRule::Median, false, false},
    {"full-width edges", Stream::Rise, ThresholdRule::SteepestSoFar, false, false},
    {"smoothed against hiss", Stream::SmoothRise, ThresholdRule::Median, false, false},
    {"cell timing from the leader", Stream::Rise, ThresholdRule::Median, true, false},
    {"click cut out", Stream::Rise, ThresholdRule::Median, false, true},
    {"clock that coasts, pulses by their shape", Stream::Rise, ThresholdRule::Median, false, false, true},
    {"inverted polarity", Stream::Fall, ThresholdRule::Following, false, false},
    {"all methods together", Stream::SmoothRise, ThresholdRule::Least, true, true},
    // Run apart, over the stretches that stay bad, read again.
    {"left channel alone, clock that coasts", Stream::Rise, ThresholdRule::Median, false, false, true, 1},
    {"right channel alone, clock that coasts", Stream::Rise, ThresholdRule::Median, false, false, true, 2},
};
constexpr std::size_t kMethodCount = sizeof kRecoveryMethods / sizeof kRecoveryMethods[0];

// The flywheel at 500 baud, run apart over Level II programs left in doubt.
inline constexpr RecoveryMethod kLevel2Flywheel{"clock that coasts, pulses by their shape", Stream::Rise,
                                                ThresholdRule::Median, false, false, true, 0, 500};

// The method of that name; the first when there is none.
const RecoveryMethod& recoveryMethod(const char* name);

// What one method decoded: bits with their clocks in frames, and which were doubtful.
struct MethodTrack {
    const RecoveryMethod* method;
    BitTrack bits;
    std::vector<std::uint8_t> doubtful;  // per bit: why it is in doubt (kClickDoubt, kMarginDoubt) or 0
};

// Every method at once, in one pass over the sample data of a recording,
// fed in pieces of any size, in order: from the exact decoding's reading
// (observer) or from a source of its own.
struct RecoveryState;

// Buckets of thresholds and peaks let go of at once, behind the walks: the
// arrays stay small and are seldom moved.
constexpr std::size_t kDropBuckets = 4096;

// The methods of the one pass over the mix; without the flywheel, where it
// runs apart over the stretches read again.
std::vector<const RecoveryMethod*> mixMethods(bool withFlywheel = true);

struct RecoveryPass {
    // The methods given (by default those of the mix); their clocks counted
    // from frame `origin` of the recording.
    explicit RecoveryPass(const WaveHeader& header, std::size_t dropEvery = kDropBuckets,
                          const std::vector<const RecoveryMethod*>& methods = mixMethods(), std::uint64_t origin = 0);
    ~RecoveryPass();
    RecoveryPass(const RecoveryPass&) = delete;
    RecoveryPass& operator=(const RecoveryPass&) = delete;

    void feed(const std::uint8_t* bytes, std::size_t count);
    // Feeds the pass with what the exact decoding reads, as it reads it.
    SampleObserver observer();
    std::vector<MethodTrack> finish();
    std::uint64_t dataBytes() const;  // of whole frames, as the converter reads them

    std::unique_ptr<RecoveryState> state;
};

// The methods given (by default every method of the mix) over the samples
// after an accepted header (the source stands at the first sample byte), in
// one pass of their own. Where `stop` turns true (another thread says so),
// the pass ends at its next chunk and gives nothing.
std::vector<MethodTrack> recoverTracks(ByteSource& source, const WaveHeader& header,
                                       const std::vector<const RecoveryMethod*>& methods = mixMethods(),
                                       const std::atomic<bool>* stop = nullptr);

// The flywheel over `count` frames from frame `first` (the source stands
// there): over the mix, and of a stereo recording (with `channelsAlone`)
// over each channel alone;
// clocks in the recording's frames. What runs apart over the stretches that
// stay bad, read again.
std::vector<MethodTrack> stretchTracks(ByteSource& source, const WaveFormat& format, std::uint64_t first,
                                       std::uint64_t count, bool channelsAlone = true);

// The flywheel at 500 baud over `count` frames from frame `first` (the
// source stands there), over the mix; clocks in the recording's frames.
MethodTrack level2StretchTrack(ByteSource& source, const WaveFormat& format, std::uint64_t first, std::uint64_t count);
