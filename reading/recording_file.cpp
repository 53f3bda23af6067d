#include "reading/recording_file.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "reading/findings.h"
#include "reading/level2_findings.h"
#include "reading/recovered.h"
#include "platform/platform.h"
#include "recover/track_bytes.h"
#include "tape/format_check.h"
#include "wav/byte_source.h"

FileReport unreadableFile(const std::string& name, FileKind kind, const std::string& why) {
    FileReport report;
    report.name = name;
    report.kind = kind;
    report.unreadable = true;
    report.problem = why;
    return report;
}

namespace {

// "It holds ...": words that open a sentence of their own.
std::string capitalised(std::string words) {
    if (!words.empty()) words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
    return words;
}

// Clock pulses measured for their rise, and how near a clock pulse in
// seconds (a method's clock lies within a working sample or a lobe of the
// rise); the pulses stand this close under the threshold, or under it.
constexpr std::size_t kThresholdPulses = 64;
constexpr double kThresholdReachSeconds = 0.0006;
constexpr double kThresholdTooHigh = 0.85;

bool needsRecovery(const FileReport& report) {
    if (report.programs.empty()) return true;
    for (const CheckedProgram& c : report.programs)
        if (!isGood(c)) return true;
    return false;
}

// Whether the two channels of a stereo recording hold the same samples all
// through: then each alone reads as the mix does, and is not read apart.
// One frame in kAlikeEvery is looked at (a channel that differs for less
// than that, a fifth of a millisecond, makes no program of its own).
constexpr std::size_t kAlikeEvery = 16;

struct ChannelsAlike {
    std::size_t step, width;  // bytes a frame, a sample
    std::uint64_t seen = 0;   // bytes so far
    unsigned differ = 0;

    void see(const std::uint8_t* b, std::size_t n) {
        if (differ) return;
        // The first frame looked at in this piece: whole frames only.
        const std::uint64_t stride = kAlikeEvery * step;
        std::uint64_t first = (seen + stride - 1) / stride * stride;
        for (; first + step <= seen + n; first += stride) {
            const std::uint8_t* f = b + (first - seen);
            differ |= width == 2 ? (f[0] ^ f[2]) | (f[1] ^ f[3]) : f[0] ^ f[1];
        }
        seen += n;
    }
};

// Hands each piece of sample data to the recovery pass, the side's level
// profile and the channels' likeness, as they ride along.
struct Riders {
    RecoveryPass* pass = nullptr;
    LevelProfile* profile = nullptr;
    ChannelsAlike* channels = nullptr;
    static void see(void* context, const std::uint8_t* bytes, std::size_t count) {
        auto* r = static_cast<Riders*>(context);
        if (r->pass) r->pass->feed(bytes, count);
        if (r->profile) r->profile->see(bytes, count);
        if (r->channels) r->channels->see(bytes, count);
    }
};

// The converter's refusal of a WAV header, or empty when it reads it.
std::string waveRefusal(const WaveHeader& header) {
    if (header.outcome != HeaderOutcome::Ok) return headerRefusal(header.outcome);
    const FormatCheck check = checkFormat(header.format);
    return check == FormatCheck::Ok ? std::string() : formatRefusal(check);
}

// Seconds read on each side of a stretch that each channel is tried alone over.
constexpr double kChannelMargin = 1.0;

// The flywheel (and of a stereo recording each channel alone) where the
// pass leaves a program bad, or pulses with a leader unread, or finds none
// at all: those stretches read again, once each.
std::vector<MethodTrack> apartRecovery(const CheckedRecording& r, const SampleRewind& rewind, bool channelsAlone) {
    const WaveFormat& f = r.header.format;
    const FileReport& report = r.report;
    if (!rewind) return {};
    std::vector<Span> bad;
    for (const CheckedProgram& c : report.programs)
        if (!isGood(c)) bad.push_back(c.span.to > c.span.from ? c.span : Span{c.place.seconds, c.place.seconds + 1});
    // Unread pulses where a program may start, a leader among them: read on
    // to the next good program, or the end, as far as the program may go.
    const double end = static_cast<double>(f.nBlockAlign ? r.header.dataSize / f.nBlockAlign : 0) / f.nSamplesPerSec;
    for (const PulseStretch& u : report.unread) {
        if (u.leaderBits < kStretchLeaderBits) continue;
        double to = end;
        for (const CheckedProgram& c : report.programs)
            if (isGood(c) && c.span.from > u.to) to = std::min(to, c.span.from);
        bad.push_back({u.from, to});
    }
    // No program anywhere: the whole recording.
    if (report.programs.empty()) bad.push_back({0, static_cast<double>(r.bits.track.lastClock) / f.nSamplesPerSec + 1});
    std::sort(bad.begin(), bad.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    const double rate = f.nSamplesPerSec;
    const std::uint64_t frames = f.nBlockAlign ? r.header.dataSize / f.nBlockAlign : 0;
    const std::size_t step = frameStep(frameLayout(f));
    std::vector<MethodTrack> tracks;
    std::uint64_t done = 0;  // frames before this are read
    for (std::size_t i = 0; i < bad.size();) {
        double from = bad[i].from - kChannelMargin, to = bad[i].to + kChannelMargin;
        for (++i; i < bad.size() && bad[i].from - kChannelMargin <= to; ++i) to = std::max(to, bad[i].to + kChannelMargin);
        const std::uint64_t first = std::max<std::uint64_t>(done, static_cast<std::uint64_t>(std::max(0.0, from) * rate));
        const std::uint64_t last = std::min<std::uint64_t>(frames, static_cast<std::uint64_t>(std::max(0.0, to) * rate));
        if (last <= first) continue;
        ByteSource source{};
        if (!rewind(source) || !source.skip(source.context, first * step)) break;
        for (MethodTrack& t : stretchTracks(source, f, first, last - first, channelsAlone)) tracks.push_back(std::move(t));
        done = last;
    }
    return tracks;
}

// The flywheel at 500 baud over each Level II program that stays bad, a
// second either side, read again.
bool recoverLevel2Apart(CheckedRecording& r, const SampleRewind& rewind) {
    const WaveFormat& f = r.header.format;
    const double rate = f.nSamplesPerSec;
    const std::uint64_t frames = f.nBlockAlign ? r.header.dataSize / f.nBlockAlign : 0;
    const std::size_t step = frameStep(frameLayout(f));
    std::vector<Span> bad;
    for (const CheckedProgram& c : r.report.programs)
        if (c.baud == kLevel2Baud && !isGood(c)) bad.push_back(c.span);
    // Pulses no program accounts for, but not at Level I's rhythm (those are
    // Level I pulses); with no program and no such stretch, the whole recording.
    bool levelOne = false;
    for (const PulseStretch& u : r.report.unread) {
        levelOne |= u.rhythm == Rhythm::LevelOne;
        if (u.rhythm != Rhythm::LevelOne) bad.push_back({u.from, u.to});
    }
    if (r.report.programs.empty() && bad.empty() && !levelOne) bad.push_back({0, static_cast<double>(frames) / rate});
    // A program whose bytes stopped, and the pulses that went on after it: one reading.
    std::sort(bad.begin(), bad.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    std::vector<Span> joined;
    for (const Span& s : bad) {
        if (!joined.empty() && s.from - kChannelMargin <= joined.back().to + kChannelMargin)
            joined.back().to = std::max(joined.back().to, s.to);
        else
            joined.push_back(s);
    }
    bool any = false;
    for (const Span& s : joined) {
        const auto first = static_cast<std::uint64_t>(std::max(0.0, s.from - kChannelMargin) * rate);
        const std::uint64_t last = std::min<std::uint64_t>(frames, static_cast<std::uint64_t>((s.to + kChannelMargin) * rate));
        ByteSource source{};
        if (last <= first || !rewind(source) || !source.skip(source.context, first * step)) continue;
        const MethodTrack t = level2StretchTrack(source, f, first, last - first);
        recoverLevel2(r.report, r.bits, t.bits, t.doubtful, t.method->name, f.nSamplesPerSec);
        any = true;
    }
    return any;
}

// Where the converter's one threshold (a quarter of the steepest rise of the
// whole recording) stands above the pulses of a program the exact decoding
// lost: the rise that set it, found by reading again, and how many times
// the pulses' own rise it is, on the file's note line.
void noteThreshold(CheckedRecording& r, const SampleRewind& rewind) {
    const FileReport& report = r.report;
    const MethodTrack* track = nullptr;
    const CheckedProgram* lost = nullptr;
    for (const CheckedProgram& c : report.programs)
        if (!lost && isGood(c) && !c.method.empty() && c.baud == kLevel1Baud)
            for (const MethodTrack& t : r.methods)
                if (!track && c.method == t.method->name && t.method->channel == 0) {
                    track = &t;
                    lost = &c;
                }
    ByteSource source{};
    if (!lost || !rewind || !rewind(source)) return;
    const WaveFormat& f = r.header.format;
    const FrameLayout layout = frameLayout(f);
    const std::size_t step = frameStep(layout);
    const std::int16_t steepest = r.bits.edges.stats.edgeMin;
    // The clock pulses of the program, their steepest rise each.
    std::vector<std::uint32_t> clocks;
    ClockWalk walk{track->bits};
    for (std::size_t i = 0; i < track->bits.count && clocks.size() < kThresholdPulses; ++i) {
        const std::uint32_t c = walk.step();
        if (i >= lost->program.syncBit) clocks.push_back(c);
    }
    std::vector<int> rises;
    std::uint64_t at = 0, click = ~std::uint64_t{0};
    std::size_t next = 0;
    std::vector<std::uint8_t> buffer(kWorkingChunk / step * step + step);
    const std::uint64_t frames = f.nBlockAlign ? r.header.dataSize / f.nBlockAlign : 0;
    int low = 0;
    std::size_t have = 0;  // bytes of a frame carried over
    const auto reach = static_cast<std::uint64_t>(kThresholdReachSeconds * f.nSamplesPerSec) + 1;
    while (at + 1 < frames && (next < clocks.size() || click == ~std::uint64_t{0})) {
        const std::size_t got = source.read(source.context, buffer.data() + have, buffer.size() - have - step);
        if (got == 0) break;
        const std::size_t n = (have + got) / step;
        for (std::size_t k = 0; k + 1 < n; ++k, ++at) {
            const std::int16_t e = edgeValue(buffer.data() + k * step, layout);
            if (e == steepest && click == ~std::uint64_t{0}) click = at;
            while (next < clocks.size() && clocks[next] + reach < at) {
                rises.push_back(low);
                low = 0;
                ++next;
            }
            if (next < clocks.size() && at + reach >= clocks[next]) low = std::min<int>(low, e);
        }
        // The last whole frame starts the next piece.
        const std::size_t keep = (have + got) - (n - 1) * step;
        std::memmove(buffer.data(), buffer.data() + (n - 1) * step, keep);
        have = keep;
    }
    if (rises.size() < kThresholdPulses / 2 || click == ~std::uint64_t{0}) return;
    std::nth_element(rises.begin(), rises.begin() + static_cast<std::ptrdiff_t>(rises.size() / 2), rises.end());
    const int typical = rises[rises.size() / 2];
    // The pulses stand under the threshold, or near it.
    if (typical >= 0 || -steepest < kThresholdTooHigh * 4 * -typical) return;
    char text[160];
    std::snprintf(text, sizeof text, "a click at %s, %.0f \u00d7 the pulses, sets the converter's threshold too high",
                  placeText(FileKind::Recording, {static_cast<double>(click) / f.nSamplesPerSec}).c_str(),
                  static_cast<double>(steepest) / typical);
    r.report.note += (r.report.note.empty() ? "" : "; ") + std::string(text);
    // Each program recovered where the exact decoding read none: the
    // converter's image lacks it, and this is why.
    for (CheckedProgram& c : r.report.programs)
        if (!c.method.empty() && c.exactBreakAt < 0 && c.exactProgram.status == ProgramStatus::NotAProgram && c.baud == kLevel1Baud)
            c.exactMissingWhy = text;
}

// A header that claims more samples than the file of `fileBytes` holds
// (its samples from `dataStart`): as many whole frames as are there.
WaveHeader heldByFile(const WaveHeader& header, std::uint64_t fileBytes, std::uint64_t dataStart) {
    WaveHeader held = header;
    const unsigned frame = header.format.nBlockAlign;
    if (fileBytes > dataStart && frame && header.dataSize > fileBytes - dataStart)
        held.dataSize = static_cast<std::uint32_t>((fileBytes - dataStart) / frame * frame);
    return held;
}

// The recovery methods' reading of a file on a thread of its own, beside
// the exact decoding: from a second handle on it, its header read again.
struct ReadAhead {
    std::FILE* file = nullptr;
    WaveHeader header = {};
    std::atomic<bool> stop{false};
    std::vector<MethodTrack> tracks = {};
    bool done = false;  // read to the end, not stopped
};

void readAhead(void* context) {
    ReadAhead& a = *static_cast<ReadAhead*>(context);
    ByteSource source = fileSource(a.file);
    if (readWaveHeader(source).outcome != HeaderOutcome::Ok) return;
    a.tracks = recoverTracks(source, a.header, mixMethods(false), &a.stop);
    a.done = !a.stop.load();
}

// The samples of an accepted header, from its first sample byte. Where they
// can be read again (`rereadable`, through `rewind`), the flywheel and each
// channel alone run apart over the stretches that stay bad; else the
// flywheel rides along with the rest. With `alongside`, the file on disk
// and a core to spare, the methods read it on a thread of their own while
// the exact decoding reads, and are stopped where they are not needed.
CheckedRecording checkRecording(const std::string& name, const WaveHeader& header, ByteSource& source, bool recover,
                                std::size_t profileColumns, const SampleRewind& rewind, bool rereadable,
                                std::FILE* alongside = nullptr) {
    CheckedRecording r;
    r.header = header;
    std::optional<ReadAhead> ahead;
    Thread* aheadThread = nullptr;
    if (rereadable && alongside && processorCount() > 1) {
        if (std::FILE* again = openAgain(alongside)) {
            ahead.emplace();
            ahead->file = again;
            ahead->header = header;
            aheadThread = startThread(readAhead, &*ahead);
            if (!aheadThread) std::fclose(again);
        }
    }
    // In the page, other instances read them beside instead.
    const bool beside = rereadable && alongside && !aheadThread && tracksReadBeside(name);
    // The thread's tracks where they are needed (`keep`), else it is stopped.
    const auto finishAhead = [&](bool keep) {
        if (beside && keep) {
            const std::optional<std::vector<std::uint8_t>> bytes = tracksFromBeside(name);
            std::optional<std::vector<MethodTrack>> tracks =
                bytes ? tracksFromBytes(bytes->data(), bytes->size()) : std::nullopt;
            if (!tracks) return false;
            // In the methods' order, as one pass gives them.
            std::stable_sort(tracks->begin(), tracks->end(),
                             [](const MethodTrack& a, const MethodTrack& b) { return a.method < b.method; });
            ahead.emplace();
            ahead->tracks = std::move(*tracks);
            return true;
        }
        if (!aheadThread) return false;
        if (!keep) ahead->stop = true;
        joinThread(aheadThread);
        aheadThread = nullptr;
        std::fclose(ahead->file);
        return keep && ahead->done;
    };
    // Where the samples cannot be read again (a pipe), every recovery method
    // rides along with the exact decoding: one reading. Else they run beside
    // it (the thread above) or after it, and are kept only where it leaves a
    // program bad or missing, or pulses unread: on a good side they cost no
    // time. What they find counts only there.
    // So too where reading the samples again costs more than the methods' work.
    std::optional<RecoveryPass> pass;
    Riders riders;
    if (recover && (!rereadable || (readingAgainIsDear() && !beside)))
        riders.pass = &pass.emplace(r.header, kDropBuckets, mixMethods(true));
    if (profileColumns) {
        r.profile = levelProfile(frameLayout(r.header.format), r.header.dataSize / r.header.format.nBlockAlign,
                                 r.header.format.nSamplesPerSec, profileColumns);
        riders.profile = &*r.profile;
    }
    const FrameLayout layout = frameLayout(r.header.format);
    const bool stereo = layout == FrameLayout::Stereo8 || layout == FrameLayout::Stereo16;
    ChannelsAlike alike{frameStep(layout), layout == FrameLayout::Stereo16 ? 2u : 1u};
    if (stereo && rereadable) riders.channels = &alike;
    const SampleObserver observer{&riders, Riders::see};
    // The other speeds ride along where the samples cannot be read again;
    // else they are read again only where the Level I reading leaves
    // something unexplained.
    r.bits = decodeRecordingBits(source, r.header, riders.pass || riders.profile || riders.channels ? &observer : nullptr,
                                 !rereadable);
    const bool channelsAlone = stereo && (!riders.channels || alike.differ);
    if (r.bits.outcome == BitsOutcome::NoFrames) {
        r.report = unreadableFile(name, FileKind::Recording, "holds less than one frame of samples!");
    } else if (r.bits.outcome == BitsOutcome::NoMemory) {
        r.report = unreadableFile(name, FileKind::Recording, "is too large: its buffers cannot be allocated!");
    } else {
        const std::uint32_t rate = r.header.format.nSamplesPerSec;
        r.report = recordingFindings(name, r.bits);
        ByteSource again{};
        if (!r.bits.otherSpeedsRead && otherSpeedsNeeded(r.report, r.bits) && rewind && rewind(again) &&
            decodeOtherSpeeds(again, r.header, r.bits)) {
            addLevel2Programs(r.report, r.bits);
            if (!r.report.programs.empty()) r.report.problem.clear();
        }
        std::vector<const BitTrack*> tracks{&r.bits.track};
        bool recovering = false;
        if (pass) {
            r.methods = pass->finish();
            recovering = true;
        } else if (rereadable) {
            // Exact: recovery still runs where a program is bad, to place its
            // break where the bytes go wrong; its programs are not reported.
            bool need = needsRecovery(r.report);
            if (!need) {
                FileReport exact = r.report;
                addUnread(exact, tracks, rate);
                need = !exact.unread.empty();
            }
            ByteSource from{};
            if (finishAhead(need)) {
                r.methods = std::move(ahead->tracks);
                recovering = true;
            } else if (need && rewind && rewind(from)) {
                r.methods = recoverTracks(from, r.header, mixMethods(false));
                recovering = true;
            }
        }
        FileReport exact;
        if (recovering && !recover) exact = r.report;
        if (recovering) {
            // Pulses, not places where the flywheel coasted: its track counts for stretches nowhere.
            for (const MethodTrack& t : r.methods)
                if (!t.method->flywheel) tracks.push_back(&t.bits);
            // Pulses that no program of the exact decoding accounts for are
            // a program missing, as much as a bad one.
            bool recovery = needsRecovery(r.report);
            if (!recovery) {
                addUnread(r.report, tracks, rate);
                recovery = !r.report.unread.empty();
            }
            // What the methods give back accounts for pulses too: the stretches again.
            if (recovery) {
                mergeRecovered(r.report, r.methods, rate);
                addUnread(r.report, tracks, rate);
                // Where a program stays bad or pulses unread: the methods run apart.
                std::vector<MethodTrack> apart =
                    rereadable ? apartRecovery(r, rewind, channelsAlone) : std::vector<MethodTrack>{};
                if (!apart.empty()) {
                    mergeRecovered(r.report, apart, rate);
                    addUnread(r.report, tracks, rate);
                    for (MethodTrack& t : apart) r.methods.push_back(std::move(t));
                }
            }
            // Level II programs left bad, and pulses at 500 baud unread: the
            // flywheel at that speed over each, read again.
            if (rereadable && recoverLevel2Apart(r, rewind)) {
                // The methods' tracks again: the ones run apart moved them.
                tracks.assign(1, &r.bits.track);
                for (const MethodTrack& t : r.methods)
                    if (!t.method->flywheel) tracks.push_back(&t.bits);
                addUnread(r.report, tracks, rate);
                if (!r.report.programs.empty()) r.report.problem.clear();
            }
            sayNoneRecovered(r.report, r.methods);
            // Where the converter's image breaks, by the exact decoding's own clock.
            // Where cells are missing just before it or in its first (a
            // dropout: a byte before may still read the same), the break is
            // where the cells stopped.
            for (CheckedProgram& c : r.report.programs)
                if (c.exactBreakAt >= 0 && c.exactBreakBit < r.bits.track.count) {
                    const BitTrack& t = r.bits.track;
                    const std::size_t bit = c.exactBreakBit;
                    double at = t.clockAt(bit);
                    const double cell = kSignalCellSeconds * rate;
                    for (std::size_t i = bit > 8 ? bit - 8 : 1; i <= bit + 1 && i < t.count; ++i)
                        if (t.clockAt(i) - t.clockAt(i - 1) > 1.5 * cell) {
                            at = std::min(at, t.clockAt(i - 1) + cell);
                            break;
                        }
                    c.exactBreakAt = at / rate;
                }
            const std::size_t noted = r.report.note.size();
            if (rereadable) noteThreshold(r, rewind);
            if (!recover) {
                // What the click did is the exact decoding's own story.
                if (r.report.note.size() > noted)
                    exact.note += (exact.note.empty() ? "" : "; ") +
                                  r.report.note.substr(noted + (noted && r.report.note.compare(noted, 2, "; ") == 0 ? 2 : 0));
                // The exact report, each bad program that recovery read good
                // breaking where the two first differ.
                for (const CheckedProgram& got : r.report.programs)
                    if (got.exactBreakAt >= 0)
                        for (CheckedProgram& c : exact.programs)
                            if (c.baud == kLevel1Baud && c.program.syncBit == got.exactProgram.syncBit && !isGood(c))
                                c.breakHint = got.exactBreakAt;
                r.report = std::move(exact);
                addUnread(r.report, {&r.bits.track}, rate);
            }
        } else {
            addUnread(r.report, tracks, rate);
        }
    }
    finishAhead(false);
    return r;
}

}  // namespace

bool readFromStart(std::FILE* file, ByteSource& source) {
    if (std::fseek(file, 0, SEEK_SET) != 0) return false;
    source = fileSource(file);
    return readWaveHeader(source).outcome == HeaderOutcome::Ok;
}



namespace {

// The converter's own WAV format, as the report names formats.
SoundFormat ownFormat(const WaveHeader& header) {
    const WaveFormat& f = header.format;
    return {"WAV", SampleKind::Integer, f.wBitsPerSample, f.nSamplesPerSec, f.nChannels,
            f.nBlockAlign ? header.dataSize / f.nBlockAlign : 0};
}

// Whether the converter reads a WAV's samples as they are meant: PCM of 8 or
// 16 bits, one or two channels. It takes other headers too, and reads their
// samples as if they were such.
bool readsAsMeant(const WaveFormat& f) {
    return f.wFormatTag == 1 && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nChannels <= 2;
}

// Kinds told by their first bytes that the sound library may read.
bool readsAsSound(InputKind kind) {
    switch (kind) {
        case InputKind::Mp3:
        case InputKind::Flac:
        case InputKind::Ogg:
        case InputKind::Aiff:
        case InputKind::Wave64:
        case InputKind::Rf64: return true;
        default: return false;
    }
}

// "FLAC, 24-bit, 96,000 Hz, stereo"
std::string soundFormatText(const SoundFormat& format) {
    std::string text = format.container;
    if (format.kind == SampleKind::Float) text.append(", ").append(std::to_string(format.bits)).append("-bit float");
    else if (format.kind == SampleKind::Integer) text.append(", ").append(std::to_string(format.bits)).append("-bit");
    text.append(", ").append(countText(format.rate)).append(" Hz, ");
    if (format.channels == 1) text += "mono";
    else if (format.channels == 2) text += "stereo";
    else text.append(std::to_string(format.channels)).append(" channels");
    return text;
}

// What the sound library's reading showed of a damaged file: the place its
// samples stop, against the length it states.
std::string soundDamage(const SoundFormat& format, const SoundState& state) {
    const double rate = format.rate;
    const std::string at = exactPlaceText(static_cast<double>(state.framesRead) / rate);
    std::string text;
    if (state.failed)
        text = "its " + format.container + " data is damaged at " + exactPlaceText(state.failedAt / rate) +
               (state.why.empty() ? "" : " (" + state.why + ")");
    if (state.shortOfLength)
        text += (text.empty() ? "its " + format.container + " data" : "; it") + " ends at " + at + ", short of the " +
                exactPlaceText(static_cast<double>(state.statedFrames) / rate) + " it states";
    if (state.unfinished)
        text += (text.empty() ? "its " + format.container + " data" : "; it") + " ends at " + at +
                " without its stream's last page: the file is cut short";
    if (state.cutToWave)
        text += std::string(text.empty() ? "" : "; ") + "not read past " + at +
                ", the most a WAV file's 4 GiB of samples hold";
    return text;
}

// A recording the converter does not read, through the sound library: its
// samples as the 16-bit WAV that sox would make of it. False when the
// library cannot read it (or is not there, or the file is a pipe).
bool readSound(const std::string& name, std::FILE* file, bool recover, std::size_t profileColumns, CheckedRecording& recording,
               SoundOpen& sound, SampleRewind& rewind) {
    if (!soundLibraryPresent() || !isRegularFile(file) || !seekFile(file, 0, SEEK_SET)) return false;
    sound = openSound(fileAccess(file));
    if (sound.outcome != SoundOutcome::Ok) {
        sound = {};
        return false;
    }
    SoundStream* stream = sound.stream.get();
    const std::string refusal = waveRefusal(sound.header);
    if (!refusal.empty()) {
        recording.report = unreadableFile(name, FileKind::Recording, soundFormatText(sound.format) + ": " + refusal);
        return true;
    }
    ByteSource source = soundSamples(*stream);
    rewind = [stream](ByteSource& again) {
        if (!rewindSound(*stream)) return false;
        again = soundSamples(*stream);
        return true;
    };
    recording = checkRecording(name, sound.header, source, recover, profileColumns, rewind, true);
    FileReport& report = recording.report;
    report.format = sound.format;
    report.converted = true;
    std::string words = soundFormatText(sound.format) + ", read as 16-bit PCM";
    if (sound.format.channels > 2) words += " (its first two channels)";
    report.note = words + (report.note.empty() ? "" : "; ") + report.note;
    report.damage = soundDamage(sound.format, soundState(*stream));
    return true;
}

}  // namespace

RecordingRead readRecording(const std::string& name, std::FILE* file, const std::uint8_t* start, std::size_t count,
                            InputKind kind, bool recover, std::size_t profileColumns, bool shareCores) {
    RecordingRead read;
    CheckedRecording& recording = read.recording;
    FileReport& report = recording.report;
    if (!isWaveSignature(start, count)) {
        read.isRecording = readsAsSound(kind) && readSound(name, file, recover, profileColumns, recording, read.sound, read.rewind);
        return read;
    }
    read.isRecording = true;
    PrefixedReader reader{start, count, 0, fileSource(file)};
    ByteSource source = prefixedSource(reader);
    const WaveHeader header = readWaveHeader(source);
    const std::string refusal = waveRefusal(header);
    // The converter's reader for what it reads as meant, the sound library
    // for the rest it accepts and for what it refuses.
    const bool own = header.outcome == HeaderOutcome::Ok && readsAsMeant(header.format);
    if (!own && readSound(name, file, recover, profileColumns, recording, read.sound, read.rewind)) {
        return read;
    } else if (refusal.empty()) {
        // The library moved in the file, when it tried.
        if (!own && isRegularFile(file)) readFromStart(file, source);
        read.rewind = [file](ByteSource& again) { return isRegularFile(file) && readFromStart(file, again); };
        // A header that claims more samples than the file holds: the reading
        // stops at the file's end all the same, and no buffer is made for
        // what is not there (where the header lay in the bytes read first).
        const WaveHeader held = heldByFile(header, reader.pos < reader.size ? fileSize(file) : 0, reader.pos);
        recording = checkRecording(name, held, source, recover, profileColumns, read.rewind, isRegularFile(file),
                                   shareCores && isRegularFile(file) ? file : nullptr);
        report.format = ownFormat(header);
    } else {
        report = unreadableFile(name, FileKind::Recording, refusal);
    }
    const WaveAdvice advice = waveAdvice(start, count, name);
    if (!advice.finding.empty()) {
        const std::string words = advice.finding + "; convert it first: " + advice.command;
        if (report.unreadable) report.problem.append(1, ' ').append(capitalised(words));
        else report.note += (report.note.empty() ? "" : "; ") + words;
    }
    return read;
}

std::optional<std::vector<MethodTrack>> tracksOfFile(std::FILE* file, unsigned part, unsigned parts) {
    ByteSource source = fileSource(file);
    const WaveHeader header = readWaveHeader(source);
    const std::int64_t at = tellFile(file);
    if (header.outcome != HeaderOutcome::Ok || !waveRefusal(header).empty() || !readsAsMeant(header.format) || at < 0)
        return std::nullopt;
    const std::vector<const RecoveryMethod*> all = mixMethods(false);
    if (parts == 0 || part >= parts) return std::nullopt;
    const std::vector<const RecoveryMethod*> methods(all.begin() + static_cast<std::ptrdiff_t>(all.size() * part / parts),
                                                     all.begin() + static_cast<std::ptrdiff_t>(all.size() * (part + 1) / parts));
    return recoverTracks(source, heldByFile(header, fileSize(file), static_cast<std::uint64_t>(at)), methods);
}
