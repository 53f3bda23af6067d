/*
 * Turns input files into a side of tape: a WAV or FLAC recording, or a CAS image. runWrite has
 * programsOfRecording or programsOf turn an input into a Taken, joins the tapes in input order,
 * and stops if a code reports failure. Next it settles the output's name and format, computes its
 * size, and then creates the file. For sound, SignalWriter draws the samples and hands them in
 * blocks to writeSamples, which reaches the file or encoder through a shared Progress. The
 * computed size must match what is drawn, because the WAV header goes out first.
 */
#include "write/write_driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "paths/command_line.h"
#include <cctype>

#include "reading/report_text.h"
#include "reading/findings.h"
#include "reading/level2_findings.h"
#include "reading/input_kind.h"
#include "reading/damage.h"
#include "reading/recording_file.h"
#include "reading/tape_report.h"
#include "level1/listing_text.h"
#include "level1/program.h"
#include "level2/cmd_file.h"
#include "level2/listing_text.h"
#include "level2/program.h"
#include "level2/tape_image.h"
#include "tape/highspeed_signal.h"
#include "tape/level2_signal.h"
#include "platform/platform.h"
#include "wav/sound_file.h"
#include "wav/wave_header.h"
#include "write/options.h"
#include "write/recording.h"

namespace {

// No input of a Level I side comes near this; a larger file is not read.
constexpr std::size_t kMostInputBytes = 16u << 20;
// Silence before the first program and after the last.
constexpr double kQuietSeconds = 0.5;
// A side this long or longer shows its progress on a terminal.
constexpr double kProgressSeconds = 60;

using Bytes = std::vector<std::uint8_t>;

// unique_ptr skips its deleter when null, so a failed open never reaches fclose. The result of
// fclose is dropped here, which is why runWrite releases the output file and closes it by hand.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void printError(const std::string& text) { writeText(stderr, "tapewren-write: " + text + "\n"); }

// One program's bytes as they go on tape, from its leader on, and its speed.
struct Tape {
    Bytes bytes;
    unsigned baud = kLevel1Baud;
};

// What one input puts on the side: each program with its leader, or (with
// asIs) the image's bytes as they stand; or why it puts none.
struct Taken {
    std::vector<Tape> tapes;
    // Stays kWriteDone unless refused() built this value; a refusal carries no tapes.
    int code = kWriteDone;
};

// A program's tape at its speed: Level I's, or a Level II one's.
Tape tapeOf(const CheckedProgram& c, std::size_t leaderBytes) {
    if (c.baud != kLevel1Baud) return {level2Tape(c, leaderBytes), c.baud};
    return {programTape(c.program, leaderBytes), kLevel1Baud};
}

// The leader and sync byte of a Level II tape before `afterSync`, at its speed.
Tape level2Of(const Bytes& afterSync, std::size_t leaderBytes, unsigned baud) {
    return {level2Image(afterSync, leaderBytes, baud), baud};
}

// A Level II program's name: the one given, or the input's, in capitals.
std::string programName(const WriteOptions& o, const std::string& input) {
    if (!o.name.empty()) return o.name;
    std::string name;
    // Characters other than letters and digits are dropped and the rest cut at kSystemNameBytes:
    // "my game" gives MYGAME if the limit allows. The casts to unsigned char matter, since isalnum
    // and toupper are undefined for negative values.
    for (const char c : splitPath(input, isAnsiLeadByte).baseName)
        if (std::isalnum(static_cast<unsigned char>(c)) && name.size() < kSystemNameBytes)
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A name with no usable character still yields one letter, so the caller that takes front() of
    // a name derived here has something to take.
    return name.empty() ? "A" : name;
}

// Nothing from this input, and why.
Taken refused(const std::string& name, const std::string& why, int code) {
    printError(printableName(name) + ": " + why);
    Taken t;
    t.code = code;
    return t;
}

// Picks the reader in a fixed order: the extensions .bin and .cmd first, without looking at the
// content, then listings by content or extension, and last CAS images. A .txt or .bas file counts
// as a listing whatever sniffInput makes of it. Each path returns either tapes ready to write,
// leader included, or a refusal already printed.
Taken programsOf(const std::string& name, const Bytes& bytes, const WriteOptions& o) {
    Taken t;
    const auto fail = [&](const std::string& why, int code) { return refused(name, why, code); };
    const std::string extension = asciiLower(splitPath(name, isAnsiLeadByte).extension);
    if (extension == ".bin") {
        if (o.start < 0) return fail("a machine-code file needs --start ADDRESS", kWriteFailed);
        Bytes memory = bytes;
        std::uint32_t start = static_cast<std::uint32_t>(o.start);
        if (o.entry >= 0) {
            // The entry address goes ahead of the program as two bytes, low byte first: 0x4210
            // becomes 10 42.
            memory.insert(memory.begin(), {static_cast<std::uint8_t>(o.entry), static_cast<std::uint8_t>(o.entry >> 8)});
            start = kEntryVectorStart;
        }
        // Tests the file's own bytes, not `memory`, which already holds two bytes when an entry
        // address was given.
        if (bytes.empty()) return fail("is empty: no program to write", kWriteBadInput);
        // One past the last byte: 16 bytes at 0x4200 end at 0x4210. The sum is 64 bits wide so
        // that a large file cannot wrap it, and the casts to 16 bits below are reached only once
        // `end` is known not to exceed kMemoryTop.
        const std::uint64_t end = start + std::uint64_t{memory.size()};
        if (end > kMemoryTop || !addressesFit(static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(end)))
            return fail("does not fit a Level I machine's memory (3C00 to 7FFF) when loaded at " + hexText(start, 4),
                        kWriteBadInput);
        t.tapes.push_back({programTape(loadedProgram(static_cast<std::uint16_t>(start), memory), o.leaderBytes)});
        return t;
    }
    if (extension == ".cmd") {
        std::string why;
        const Bytes system = systemFromCmd(bytes, programName(o, name), why);
        // An empty result is the failure signal here; `why` then holds the reason.
        if (system.empty()) return fail(why, kWriteBadInput);
        t.tapes.push_back(level2Of(system, o.leaderBytes, o.highSpeed ? kHighSpeedBaud : kLevel2Baud));
        return t;
    }
    const InputKind kind = sniffInput(bytes.data(), bytes.size());
    if ((kind == InputKind::Text || extension == ".txt" || extension == ".bas") && o.level2) {
        const Level2ListingText listing = readLevel2ListingText(std::string(bytes.begin(), bytes.end()),
                                                                programName(o, name).front(),
                                                                o.model3 ? kModel3BasicStart : kModel1BasicStart);
        if (!listing.error.empty()) return fail(listing.error, kWriteBadInput);
        t.tapes.push_back(level2Of(listing.bytes, o.leaderBytes, o.highSpeed ? kHighSpeedBaud : kLevel2Baud));
        return t;
    }
    if (kind == InputKind::Text || extension == ".txt" || extension == ".bas") {
        const ListingText listing = readListingText(std::string(bytes.begin(), bytes.end()), kBasicStart);
        if (!listing.error.empty()) return fail(listing.error, kWriteBadInput);
        // Raised letters are worth a note, not a refusal: the program is still written and the
        // exit code is unaffected.
        if (listing.raised)
            writeText(stderr, "tapewren-write: " + printableName(name) + ": note: lower-case letters raised to upper case in " +
                                  std::to_string(listing.raised) + (listing.raised == 1 ? " line" : " lines") +
                                  ", the first at line " + std::to_string(listing.firstRaised) + "\n");
        t.tapes.push_back({programTape(loadedProgram(kBasicStart, listing.memory), o.leaderBytes)});
        return t;
    }
    if (kind != InputKind::Image)
        return fail(std::string(inputKindText(kind)) + ", not a recording, a CAS image, a listing or a .bin file; " +
                        conversionHint(kind, name),
                    kWriteBadInput);
    const FileReport report = imageFindings(name, bytes);
    // Comes before the checks on the programs, so an image with bad programs, or none, can still
    // be written bit for bit.
    if (o.asIs) {
        // At the speed of the programs it holds: Level II's, where all are.
        const auto all = [&](unsigned baud) {
            return !report.programs.empty() && std::all_of(report.programs.begin(), report.programs.end(),
                                                           [&](const CheckedProgram& c) { return c.baud == baud; });
        };
        // An image that mixes speeds, or holds no program, goes out at Level I's speed; the faster
        // speeds need all programs to agree.
        t.tapes.push_back({bytes, all(kHighSpeedBaud) ? kHighSpeedBaud : all(kLevel2Baud) ? kLevel2Baud : kLevel1Baud});
        return t;
    }
    if (report.programs.empty()) return fail("no program: " + report.problem, kWriteBadInput);
    // One bad program refuses the whole image, so the tapes are added in a second loop, after all
    // have passed.
    for (const CheckedProgram& c : report.programs)
        if (!isGood(c)) {
            writeText(stderr, textReport(report, false));
            return fail("a program has a problem; --as-is writes the image's bits as they stand", kWriteBadInput);
        }
    for (const CheckedProgram& c : report.programs) t.tapes.push_back(tapeOf(c, o.leaderBytes));
    return t;
}

// The programs a recording holds, read as the checker reads them: every one
// must be good, and the file sound, or nothing is written.
Taken programsOfRecording(const std::string& name, const FileReport& report, const WriteOptions& o) {
    Taken t;
    const auto fail = [&](const std::string& why, int code) { return refused(name, why, code); };
    if (report.unreadable) return fail(report.problem, kWriteFailed);
    if (o.asIs) return fail("--as-is writes a CAS image's bits; a recording's programs are read and written anew", kWriteFailed);
    // The checker's own verdict on this one report decides, and its full text goes to stderr
    // before the refusal.
    if (checkExitCode({report}) != 0) {
        writeText(stderr, textReport(report, false));
        return fail("the recording has a problem; tapewren-check --extract may get more of it back", kWriteBadInput);
    }
    for (const CheckedProgram& c : report.programs) t.tapes.push_back(tapeOf(c, o.leaderBytes));
    return t;
}

// What writeSamples needs between calls. `total` and `done` count sample bytes without the WAV
// header, `encoder` is null for WAV, and `shown` starts at -1 so that 0 % is printed too.
struct Progress {
    std::FILE* file;
    SoundStream* encoder;  // FLAC: the samples go through it
    std::uint64_t total, done = 0;
    int shown = -1;
    bool show;
};

// The SampleSink callback. It prints only when the whole percentage changes: 120 s of 16-bit
// samples at 44100 Hz are 10,584,000 bytes, so a first block of nearly 1 MiB shows 9 %. A false
// return is remembered by the writer and surfaces in finish().
bool writeSamples(void* context, const std::uint8_t* bytes, std::size_t count) {
    auto* p = static_cast<Progress*>(context);
    p->done += count;
    if (p->show && p->total) {
        const int percent = static_cast<int>(p->done * 100 / p->total);
        if (percent != p->shown) {
            p->shown = percent;
            writeText(stderr, "\rtapewren-write: " + std::to_string(percent) + " %");
        }
    }
    if (p->encoder) return writeSound(*p->encoder, bytes, count);
    return std::fwrite(bytes, 1, count, p->file) == count;
}

}  // namespace

// Returns the highest code met. Several dropped files recurse with one file apiece, which cannot
// split again because the split needs two arguments; a failure in one does not stop the others.
int runWrite(const std::vector<std::string>& args, bool dropped) {
    // Several files dropped at once: each written beside itself, as one drop each.
    if (dropped && args.size() >= 2 &&
        std::none_of(args.begin(), args.end(), [](const std::string& a) { return a.size() > 1 && a[0] == '-'; })) {
        int code = kWriteDone;
        for (const std::string& file : args) code = std::max(code, runWrite({file}, true));
        return code;
    }
    const WriteOptions o = parseWriteOptions(args);
    if (!o.error.empty()) {
        printError(o.error);
        writeText(stderr, kWriteBrief);
        return kWriteFailed;
    }
    // Output to a pipe or file may fail only when flushed, so success is judged after fflush.
    if (o.help) return writeText(stdout, kWriteUsage) && std::fflush(stdout) == 0 ? kWriteDone : kWriteFailed;
    if (o.version)
        return writeText(stdout, std::string("tapewren-write ") + TAPEWREN_VERSION + "\n") && std::fflush(stdout) == 0
                   ? kWriteDone : kWriteFailed;

    // Every input read and checked first: bad input writes nothing.
    std::vector<Tape> tapes;
    // Accepted inputs stay open until the end, so that the output path can be compared with them
    // before anything is created.
    std::vector<File> inputs;
    int code = kWriteDone;
    // A bad input does not end the loop: the remaining ones are still read, so one run reports the
    // problems of all of them.
    for (const std::string& name : o.inputs) {
        File in(openInput(name));
        if (!in) {
            printError(printableName(name) + ": cannot be opened: " + lastSystemError());
            code = kWriteFailed;
            continue;
        }
        // A recording of any container: its programs, as the checker reads them.
        std::uint8_t start[kSniffBytes];
        const std::size_t got = std::fread(start, 1, sizeof start, in.get());
        RecordingRead read = readRecording(name, in.get(), start, got, sniffInput(start, got), false, 0);
        if (read.isRecording) {
            // A bad program in the checker's own words: where it breaks, and why.
            CheckedRecording& r = read.recording;
            if (!r.report.unreadable)
                placeFaults(r.report, r.bits.track, r.bits.timed, r.header, -int{r.bits.edges.pulseThreshold}, read.rewind);
            const Taken t = programsOfRecording(name, r.report, o);
            code = std::max(code, t.code);
            tapes.insert(tapes.end(), t.tapes.begin(), t.tapes.end());
            inputs.push_back(std::move(in));
            continue;
        }
        // The bytes already read for sniffing become the start of the content, and reading goes on
        // from there. This relies on readRecording leaving the stream just past them when the
        // input is no recording.
        Bytes bytes(start, start + got);
        std::uint8_t chunk[1 << 16];
        // Stops soon after the limit is passed, so memory holds at most one 64 KiB chunk beyond 16
        // MiB. A file of exactly 16 MiB is accepted. End of file and a read error both end the
        // loop, hence the ferror test.
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0 && bytes.size() <= kMostInputBytes;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        if (std::ferror(in.get()) || bytes.size() > kMostInputBytes) {
            printError(printableName(name) + (bytes.size() > kMostInputBytes ? ": is larger than any Level I side (16 MiB)"
                                                                             : ": cannot be read"));
            code = kWriteFailed;
            continue;
        }
        const Taken t = programsOf(name, bytes, o);
        code = std::max(code, t.code);
        tapes.insert(tapes.end(), t.tapes.begin(), t.tapes.end());
        inputs.push_back(std::move(in));
    }
    if (code != kWriteDone) return code;

    std::string out = o.out;
    std::string taken;  // NAME.wav beside a dropped input, where it exists already
    if (out.empty()) {
        PathParts parts = splitPath(o.inputs.front(), isAnsiLeadByte);
        parts.extension = ".wav";
        out = joinPath(parts);
        // A drop cannot take --force: the next free NAME-N.wav, said.
        if (dropped && pathExists(out)) {
            // Numbers run from 2 to 999: GAME.wav, then GAME-2.wav, GAME-3.wav. If all are taken,
            // `out` still exists and meets the test for existing files below.
            const std::string base = parts.baseName;
            taken = base + parts.extension;
            for (int n = 2; n < 1000 && pathExists(out); ++n) {
                parts.baseName = base + "-" + std::to_string(n);
                out = joinPath(parts);
            }
        }
    }
    const std::string extension = asciiLower(splitPath(out, isAnsiLeadByte).extension);
    const bool flac = extension == ".flac";
    if (extension != ".wav" && extension != ".cas" && !flac) {
        printError(printableName(out) + ": OUT is NAME.wav or NAME.flac, a recording, or NAME.cas, a CAS image");
        return kWriteFailed;
    }
    if (o.bits == 24 && !flac) {
        printError(printableName(out) + ": --bits 24 is for NAME.flac; a WAV recording is 8 or 16 bits");
        return kWriteFailed;
    }
    if (flac && o.bits == 8) {
        printError(printableName(out) + ": a FLAC recording is 16 or 24 bits");
        return kWriteFailed;
    }
    if (flac && !soundLibraryPresent()) {
        printError(printableName(out) + ": this build writes no FLAC (it was made without libsndfile); write NAME.wav");
        return kWriteFailed;
    }
    // Stands apart from the --force test below and ahead of it, so forcing never replaces a file
    // that is being read.
    for (const File& in : inputs)
        if (isSameFile(in.get(), out)) {
            printError(printableName(out) + ": would overwrite an input; not written");
            return kWriteFailed;
        }
    if (pathExists(out) && !o.force) {
        printError(printableName(out) + ": exists (it might be someone's only recording); --force replaces it");
        return kWriteFailed;
    }
    // FLAC takes the 16-bit samples, and stores them in 16 or 24 bits.
    const unsigned sampleBits = flac ? 16 : o.bits;
    // The peak follows the width of the samples drawn, not the width FLAC stores. At the default
    // -6 dB, 16 bits give 16422, held to 16383; 8 bits give 64.
    SignalFormat format{o.rate, sampleBits, peakForLevel(o.levelDb, sampleBits)};
    std::uint64_t total = 0;  // bytes to write
    const std::uint64_t quiet = secondsSamples(kQuietSeconds, o.rate), gap = secondsSamples(o.gapSeconds, o.rate);
    if (extension != ".cas") {
        // Silence at both ends and a gap between neighbours: two programs at the defaults take 2 *
        // 22050 + 88200 = 132300 samples besides their own. Any change to the writing sequence
        // below has to be repeated here.
        std::uint64_t samples = 2 * quiet + gap * (tapes.size() - 1);
        for (const Tape& t : tapes)
            samples += t.baud == kHighSpeedBaud ? cyclesSamples(t.bytes.data(), t.bytes.size(), o.rate)
                                                : pulsesSamples(t.bytes.data(), t.bytes.size(), o.rate,
                                                                t.baud == kLevel1Baud ? kLevel1Pulses : kLevel2Pulses);
        total = samples * (sampleBits / 8);
        // The RIFF size field is 32 bits and holds 36 plus the data. At 44100 Hz and 16 bits that
        // allows about 13.5 hours.
        if (!flac && total > 0xFFFFFFFFull - 36) {
            printError(printableName(out) + ": the side is too long for a WAV file (4 GiB)");
            return kWriteFailed;
        }
    }
    // Created only after the refusals above, so a refused run leaves an existing file as it was.
    File file(createOutput(out));
    if (!file) {
        printError(printableName(out) + ": cannot be created: " + lastSystemError());
        return kWriteFailed;
    }
    if (!flac && total > 0) reserveFileSpace(file.get(), 44 + total);
    bool ok = true;
    double seconds = 0;
    std::string flacWhy;
    // Declared after `file`, so on an early return it is destroyed first, while the file it was
    // given access to is still open.
    SoundHandle encoder;
    if (flac && !(encoder = createFlac(fileAccess(file.get()), o.rate, o.bits, flacWhy))) {
        printError(printableName(out) + ": cannot be written: " + flacWhy);
        return kWriteFailed;
    }
    if (extension == ".cas") {
        // Images follow one another with no gap; a failed write clears `ok` and is reported after
        // the close.
        for (const Tape& t : tapes) ok &= std::fwrite(t.bytes.data(), 1, t.bytes.size(), file.get()) == t.bytes.size();
    } else {
        if (!flac) {
            const Bytes header = waveHeader(format, total / (o.bits / 8));
            ok &= std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();
        }
        Progress progress{file.get(), encoder.get(), total, 0, -1,
                          isTerminal(stderr) && static_cast<double>(total) / (sampleBits / 8) / o.rate >= kProgressSeconds};
        // The sink keeps a pointer to `progress`, which therefore has to outlive the writer.
        SignalWriter writer{format, {&progress, writeSamples}};
        writer.silence(quiet);
        for (std::size_t i = 0; i < tapes.size(); ++i) {
            if (i) writer.silence(gap);
            if (tapes[i].baud == kHighSpeedBaud)
                writer.cycles(tapes[i].bytes.data(), tapes[i].bytes.size());
            else
                writer.tape(tapes[i].bytes.data(), tapes[i].bytes.size(),
                            tapes[i].baud == kLevel1Baud ? kLevel1Pulses : kLevel2Pulses);
        }
        writer.silence(quiet);
        // Sends what is still buffered, so it must run before the encoder is finished.
        ok &= writer.finish();
        if (encoder && !finishSound(std::move(encoder), flacWhy)) {
            printError(printableName(out) + ": cannot be written: " + flacWhy);
            std::fclose(file.release());
            return kWriteFailed;
        }
        // Returns to the start of the line, so the next message overwrites the percentage.
        if (progress.show) writeText(stderr, "\r");
        seconds = static_cast<double>(writer.samples) / o.rate;
    }
    const int why = errno;
    // fclose may be the first to report a full disk, as it flushes what stdio still holds. It
    // stands left of the || so that the released file is closed even when a write had already
    // failed.
    if (std::fclose(file.release()) != 0 || !ok) {
        printError(printableName(out) + ": cannot be written: " + std::strerror(errno ? errno : why));
        return kWriteFailed;
    }
    std::string line = printableName(out) + ": " + countText(tapes.size()) + (tapes.size() == 1 ? " program" : " programs");
    // `taken` is set only when a dropped file's first choice of name existed, and the note goes
    // ahead of the result line.
    if (!taken.empty()) {
        const PathParts written = splitPath(out, isAnsiLeadByte);
        line = printableName(taken) + " exists: written as " + printableName(written.baseName + written.extension) +
               " instead\n" + line;
    }
    if (extension != ".cas") line += ", " + placeText(FileKind::Recording, {seconds}) + " of tape";
    writeText(stdout, line + "\n");
    return std::fflush(stdout) == 0 ? kWriteDone : kWriteFailed;
}
