/*
 * Checks the named recordings and cassette images and reports on each, with extracted programs,
 * pictures, an HTML page or JSON where the options ask for them. runCheck opens an input, sniffs
 * its first bytes and lets either the recording reader or checkImage fill a FileReport. finishFile
 * then writes that input's files, prints its text and moves the report into the list that the JSON
 * and the exit code are made from. With --takes, the inputs are held open until all have been
 * checked, as they may turn out to be one side. Every file written passes through writeExtracted,
 * which shares one Written record across the run.
 */
#include "check/check_driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <map>
#include <set>
#include <cctype>

#include "paths/command_line.h"
#include "paths/input_file.h"
#include "reading/report_text.h"
#include "reading/damage.h"
#include "reading/findings.h"
#include "reading/input_kind.h"
#include "reading/level_profile.h"
#include "check/html_report.h"
#include "check/picture.h"
#include "reading/recovered.h"
#include "reading/level2_findings.h"
#include "level2/words.h"
#include "reading/salvage.h"
#include "level2/cmd_file.h"
#include "tape/highspeed_signal.h"
#include "tape/level2_signal.h"
#include "tape/timed_cells.h"
#include "reading/recording_file.h"
#include "check/options.h"
#include "check/report.h"
#include "reading/takes.h"
#include "reading/tape_bits.h"
#include "platform/platform.h"
#include "recover/recovery.h"
#include "tape/bit_decoder.h"
#include "tape/format_check.h"
#include "wav/byte_source.h"
#include "wav/sound_file.h"
#include "wav/wave_header.h"

namespace {

// The longest cassette's whole side is a CAS image of about 120 KB; a file
// far larger than any is not read as one.
constexpr std::size_t kMostImageBytes = 16u << 20;

// Standard input ("-") stays open for the rest of the run.
struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file != stdin) std::fclose(file);
    }
};

// The name that reads standard input.
const char kStandardInput[] = "-";
using File = std::unique_ptr<std::FILE, FileCloser>;

void printError(const std::string& text) { writeText(stderr, "tapewren-check: " + text + "\n"); }

// The files this run wrote, and the folders where one could not be created:
// no more is tried there.
struct Written {
    // Full paths as composed from folder and name. A path is entered before its file is created,
    // so it stays claimed even if the creation or the write then fails.
    std::set<std::string> paths;
    // Drive and directory as splitPath gives them, without the file name.
    std::set<std::string> refused;
};

// The name each input's programs are written under: its base name; where
// inputs of the run share one (letter case aside, as on Windows), the base
// name with its extension; where they still do, that and the input's place
// among the names given (side1.wav.2).
std::vector<std::string> programStems(const std::vector<std::string>& files) {
    std::vector<std::string> stems(files.size());
    std::vector<int> level(files.size(), 0);
    // Three rounds are enough, as a name's level rises from 0 to 2 at most. For a/side1.wav,
    // b/side1.wav and side1.cas, the first round gives "side1" three times, the second side1.wav
    // twice and side1.cas once, and the third side1.wav.1, side1.wav.2 and side1.cas. Only names
    // that still clash are lengthened.
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const PathParts parts = splitPath(files[i], isAnsiLeadByte);
            std::string stem = files[i] == kStandardInput ? "stdin" : parts.baseName.empty() ? "tape" : parts.baseName;
            if (level[i] >= 1) stem += parts.extension;
            if (level[i] >= 2) stem.append(1, '.').append(std::to_string(i + 1));
            stems[i] = stem;
        }
        // Counting waits until all of this round's stems are built, since raising one level in the
        // middle would compare names of different rounds.
        std::map<std::string, int> uses;
        for (const std::string& stem : stems) ++uses[asciiLower(stem)];
        bool shared = false;
        for (std::size_t i = 0; i < files.size(); ++i)
            if (uses[asciiLower(stems[i])] > 1 && level[i] < 2) {
                ++level[i];
                shared = true;
            }
        if (!shared) break;
    }
    return stems;
}

// Opens an input by its name as given (a CAS image may have no extension),
// else as the converter opens one: ".WAV", then, where names differ by
// case, ".wav". `opened` is the name that opened, or the name as given.
std::FILE* openChecked(const std::string& name, std::string& opened) {
    opened = name;
    if (name == kStandardInput) return standardInput();
    std::FILE* file = openInput(name);
    if (file) return file;
    const InputPath in = composeInputPath(name, isAnsiLeadByte);
    // An extension is tried only for a name that has none and that nothing on disk bears. If the
    // name exists but did not open, as a folder may not, that failure stands.
    if (!in.parts.extension.empty() || pathExists(name)) return nullptr;
    std::string composed;
    file = openComposedInput(in, composed);
    // The extension as the folder spells it, where ".WAV" opened "guess.wav".
    if (file) opened = nameOnDisk(composed);
    return file;
}

// A folder's name with its separator, ready for a file's name after it.
std::string asFolder(const std::string& dir) {
    // An empty folder stays empty, so the file's name alone is used and lands in the current
    // directory; "out" becomes "out/", and "out/" is left as it is.
    if (dir.empty() || dir.back() == '/' || dir.back() == '\\') return dir;
    return dir + "/";
}

// Writes folder + file, never over a WAV recording, the input itself or a
// file this run already wrote; the file's name joins `names` once written.
bool writeExtracted(const std::string& folder, const std::string& file, const std::string& bytes, std::FILE* input,
                    Written& written, std::string& names) {
    const std::string path = folder + file;
    const PathParts where = splitPath(path, isAnsiLeadByte);
    // The tests below must all come before createOutput, which would empty an existing file. This
    // one is silent because the folder's failure was printed when it was entered in `refused`.
    if (written.refused.count(where.drive + where.directory)) return false;
    std::uint8_t start[kWaveSignatureSize];
    if (isWaveSignature(start, readFileStart(path, start, sizeof start))) {
        printError(path + ": would overwrite a WAV recording; not written");
        return false;
    }
    if (input && isSameFile(input, path)) {
        printError(path + ": would overwrite the file being checked; not written");
        return false;
    }
    // insert() reports in `second` whether the path was new, so the test and the claim are one
    // step.
    if (!written.paths.insert(path).second) {
        printError(path + ": already written for another file of this run; not written");
        return false;
    }
    File out(createOutput(path));
    if (!out) {
        // A folder that takes none (read-only, full) would say the same of each.
        printError(path + ": cannot be created: " + lastSystemError() + "; no more files are written there");
        written.refused.insert(where.drive + where.directory);
        return false;
    }
    // Cleared so that an error code left by an earlier call is not given as the reason. The code
    // is saved again before fclose, which may change it; if neither call leaves one, the message
    // ends without a reason.
    errno = 0;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
    const int writeError = errno;
    if (std::fclose(out.release()) != 0 || !ok) {
        const int why = writeError ? writeError : errno;
        printError(path + ": cannot be written" + (why ? std::string(": ") + std::strerror(why) : std::string()));
        return false;
    }
    // htmlFile splits this list at the same ", " to make its links, so the separator must change
    // in both places or in neither.
    names += (names.empty() ? "" : ", ") + file;
    return true;
}

// Labels of a program's bytes, by their place after the sync byte: "A5
// sync", header bytes, "4F #12 line 30" for memory, the checksum.
std::vector<std::vector<std::string>> byteLabels(const Program& p) {
    // The order is that of the tape: index 0 is the sync byte, then the header, the memory and the
    // checksum. pictureAt looks labels up by byte number, so an entry left out or added would
    // shift all those after it.
    std::vector<std::vector<std::string>> labels;
    // The bytes as they lie on tape from the sync byte on.
    const std::vector<std::uint8_t> tape = programTape(p, 0);
    labels.push_back({hexText(tape[0], 2), "sync"});
    for (std::size_t i = 0; i < p.headerBytes; ++i) labels.push_back({hexText(tape[1 + i], 2), i < 2 ? "start" : "end"});
    // The BASIC line each memory byte lies in, from the program's listing:
    // a number of two bytes, its text, 0x0D.
    std::vector<long> lineOf(p.memory.size(), -1);
    std::size_t at = 0;
    for (const ListingLine& line : p.listing.lines)
        for (const std::size_t end = at + lineBytes(line); at < end && at < p.memory.size(); ++at)
            lineOf[at] = line.number;
    // A line without its 0x0D still has its number.
    if (!p.listing.complete && p.listing.breakAt + 2 <= p.memory.size())
        for (at = p.listing.breakAt; at < p.memory.size(); ++at)
            lineOf[at] = p.memory[p.listing.breakAt] | p.memory[p.listing.breakAt + 1] << 8;
    for (std::size_t i = 0; i < p.memory.size(); ++i)
        labels.push_back({hexText(p.memory[i], 2), std::string("#").append(std::to_string(i)),
                          lineOf[i] >= 0 ? std::string("line ").append(std::to_string(lineOf[i])) : std::string()});
    // A checksum that never arrived gets no label, so a bit past the last memory byte finds no
    // entry and is drawn without one.
    if (p.checksumArrived) labels.push_back({hexText(p.checksumStored, 2), "checksum"});
    return labels;
}

// The frames around `mark` as a picture: samples, the converter's rises, its
// cells, the program's bytes and faults there.
Picture pictureAt(const CheckedRecording& r, const SampleRewind& rewind, std::size_t mark, std::size_t damage,
                  const CheckedProgram* c, const std::string& title, const std::string& markText) {
    // The picture is returned at whatever stage it has reached when the samples cannot be read
    // again. Its `samples` are then empty, which htmlFile takes to mean that there is no view.
    Picture p;
    p.title = title;
    p.markText = markText;
    const WaveFormat& format = r.header.format;
    p.rate = format.nSamplesPerSec;
    const std::size_t reach = pictureReach(p.rate, damage);
    // The window is 2 * reach + 1 frames wide with the mark in the middle: mark 1000 and reach 400
    // give frames 600 to 1400. The comparison keeps the unsigned subtraction from wrapping near
    // the start. In a recording of 1200 frames the same mark gives a window from 399 to 1199,
    // since it is moved back below.
    p.firstFrame = mark > reach ? mark - reach : 0;
    p.mark = mark;
    // Negated like the rises further down, so that the threshold and the rises share one sign and
    // can be compared in the drawing.
    p.threshold = -int{r.bits.edges.pulseThreshold};
    const TimingCounts timing = timingCounts(p.rate);
    p.windowStart = timing.windowStart;
    p.windowEnd = timing.windowEnd;
    // A Level II program's own cells: at 500 baud its data window, at 1500 a cycle a bit.
    const bool level2 = c && c->baud != kLevel1Baud;
    if (level2) {
        const double cell = c->baud == kLevel2Baud ? p.rate * kLevel2CellSeconds : 0;
        p.windowStart = static_cast<std::size_t>(kTimedDataFrom * cell);
        p.windowEnd = static_cast<std::size_t>(kTimedDataTo * cell);
    }
    ByteSource source{};
    if (!rewind || !rewind(source)) return p;
    const FrameLayout layout = frameLayout(format);
    const std::size_t step = frameStep(layout);
    const std::uint64_t frameCount = r.header.dataSize / format.nBlockAlign;
    // Near either end the window moves inward: as wide as elsewhere.
    if (p.firstFrame + 2 * reach + 1 > frameCount)
        p.firstFrame = frameCount > 2 * reach + 1 ? static_cast<std::size_t>(frameCount - 2 * reach - 1) : 0;
    if (p.firstFrame >= frameCount) return p;
    if (!source.skip(source.context, std::uint64_t{p.firstFrame} * step)) return p;
    const std::size_t frames = static_cast<std::size_t>(std::min<std::uint64_t>(2 * reach + 1, frameCount - p.firstFrame));
    std::vector<std::uint8_t> bytes(frames * step + step);
    // The read may return less than was asked for. Only whole frames are counted, and from here on
    // `got`, not `frames`, marks the end of the window.
    const std::size_t got = source.read(source.context, bytes.data(), frames * step) / step;
    const bool wide = layout == FrameLayout::Mono16 || layout == FrameLayout::Stereo16;
    for (std::size_t f = 0; f < got; ++f) {
        const std::uint8_t* frame = bytes.data() + f * step;
        // Both widths end up on the 16-bit scale. Two bytes are joined low byte first and taken as
        // signed; a single byte has its middle at 128, so 200 becomes 72 * 256 = 18432 and 0
        // becomes -32768. In stereo the first channel's sample is the one shown.
        p.samples.push_back(wide ? static_cast<std::int16_t>(frame[0] | frame[1] << 8) : (frame[0] - 128) * 256);
        if (f + 1 < got) p.rises.push_back(-int{edgeValue(frame, layout)});
    }
    const BitTrack& track = !level2 ? r.bits.track : c->baud == kLevel2Baud ? r.bits.level2 : r.bits.highSpeed;
    std::vector<std::vector<std::string>> labels;
    if (c && !level2) labels = byteLabels(c->program);
    if (level2) {
        labels.push_back({c->baud == kLevel2Baud ? "A5" : "7F", "sync"});
        for (std::size_t k = 0; k < c->level2Bytes.size(); ++k)
            labels.push_back({hexText(c->level2Bytes[k], 2), std::string("#").append(std::to_string(k))});
    }
    // Bits a byte takes after the sync byte: at 1500 baud its start bit too.
    const std::size_t bitsEach = level2 && c->baud == kHighSpeedBaud ? kHighSpeedFrameBits : 8;
    ClockWalk clocks{track};
    for (std::size_t i = 0; i < track.count; ++i) {
        // The clock has to be stepped for each bit, even one outside the window, because each step
        // builds on the last. A cell that begins before the window is kept if its data window
        // reaches into it.
        const std::uint32_t clock = clocks.step();
        if (clock + p.windowEnd < p.firstFrame || clock >= p.firstFrame + got) continue;
        p.cells.push_back({clock, bitAt({track.packed.data(), track.count}, i)});
        if (!c || i < c->program.syncBit) continue;
        // The sync byte takes the first 8 bits whatever the speed. With 8 bits a byte, bits 8 to
        // 15 after syncBit belong to label 1 and bit 16 opens label 2; the label is placed at a
        // byte's first bit only.
        const std::size_t into = i - c->program.syncBit;
        const std::size_t byte = into < 8 ? 0 : 1 + (into - 8) / bitsEach;
        const bool first = into < 8 ? into == 0 : (into - 8) % bitsEach == 0;
        if (first && byte < labels.size()) p.bytes.push_back({clock, labels[byte]});
    }
    // A fault is kept if it overlaps the window at all, so one that starts before the left edge or
    // runs past the right one still appears.
    if (c)
        for (const Fault& f : c->faults)
            if (f.frame + f.frames >= p.firstFrame && f.frame < p.firstFrame + got)
                p.faults.push_back({f.frame, f.frame + f.frames, faultKindName(f.kind), f.text});
    return p;
}

// NAME.svg, the whole side; NAME-N.svg for each program that stays bad,
// centred on its break (NAME-1.svg at the first pulses of a recording with
// none), into `folder`.
bool writePictures(CheckedRecording& r, std::FILE* file, const SampleRewind& rewind, const std::string& folder, const std::string& stem,
                   Written& written, std::string& names) {
    FileReport& report = r.report;
    const std::uint32_t rate = r.header.format.nSamplesPerSec;
    // Results are gathered with &=, which always evaluates its right side: a picture that fails
    // does not stop the ones after it, but the result stays false.
    bool ok = true;
    if (r.profile) {
        SidePicture side;
        side.title = report.name + ": the whole side";
        // The profile gathered finer for the page: its columns taken together.
        const std::size_t group = (r.profile->levels.size() + kProfileColumns - 1) / kProfileColumns;
        for (std::size_t i = 0; i < r.profile->levels.size(); i += group) {
            int level = 0, low = 1 << 30;
            for (std::size_t k = i; k < i + group && k < r.profile->levels.size(); ++k) {
                level = std::max(level, r.profile->levels[k]);
                low = std::min(low, r.profile->lows[k]);
            }
            side.levels.push_back(level);
            side.lows.push_back(low);
        }
        // A column with no whole block of its own (the last) shows its largest sample.
        for (std::size_t i = 0; i < side.lows.size(); ++i) side.lows[i] = std::min(side.lows[i], side.levels[i]);
        side.seconds = static_cast<double>(r.profile->frame) / rate;
        for (std::size_t i = 0; i < report.programs.size(); ++i) {
            const CheckedProgram& c = report.programs[i];
            const Program& p = c.program;
            const std::string type = c.baud != kLevel1Baud ? std::string(" ") + level2TypeText(c.level2.type, false)
                                     : p.type == ProgramType::Basic ? " BASIC" : p.type == ProgramType::MachineCode ? " code" : "";
            // A program without a measured span gets a tenth of a second from its place, so that
            // its band has some width. htmlFile does the same.
            const Span span = c.span.to > c.span.from ? c.span : Span{c.place.seconds, c.place.seconds + 0.1};
            side.bands.push_back({span.from, span.to, std::to_string(i + 1) + type, isGood(c) ? "good" : "bad",
                                  breakSeconds(c)});
        }
        for (const PulseStretch& u : report.unread) side.bands.push_back({u.from, u.to, "unread", "unread"});
        ok &= writeExtracted(folder, stem + ".svg", sidePictureSvg(side), file, written, names);
    }
    // The whole side was drawn from the profile already in memory, but the pictures around breaks
    // need the samples again. An input that is no regular file ends here with a note in the
    // report, which is not counted as a failed write.
    if (!isRegularFile(file)) {
        report.note += std::string(report.note.empty() ? "" : "; ") +
                       "--picture reads a recording once more, and this one cannot be read again (a pipe?)";
        return ok;
    }
    struct Place {
        // Its place among all programs of the report, not only the bad ones, so NAME-3.svg belongs
        // with NAME-3-bad.cas.
        std::size_t number;
        double seconds;
        const CheckedProgram* program;
        const Fault* fault;  // its break
    };
    std::vector<Place> places;
    for (std::size_t i = 0; i < report.programs.size(); ++i) {
        const CheckedProgram& c = report.programs[i];
        const Fault* at = breakFault(c);
        // Used only when breakSeconds finds no place: a Level II program's own break if it is
        // known, else the program's start.
        const double breaks = c.baud != kLevel1Baud && c.level2BreakAt >= 0 ? c.level2BreakAt : c.place.seconds;
        if (!isGood(c)) places.push_back({i + 1, breakSeconds(c) >= 0 ? breakSeconds(c) : breaks, &c, at});
    }
    if (report.programs.empty() && r.bits.track.count > 0)
        places.push_back({1, static_cast<double>(r.bits.track.clockAt(0)) / rate, nullptr, nullptr});
    for (const Place& at : places) {
        const std::string when = exactPlaceText(at.seconds);
        const std::string title = report.name + (at.program ? ", program " + std::to_string(at.number) : ", its first pulses") +
                                  ", at " + when;
        const std::size_t damage = at.fault ? at.fault->frames : 0;
        std::string markText = at.program ? "program " + std::to_string(at.number) + " starts here" : "first pulses";
        if (at.fault) markText = "breaks here, " + when + ": " + at.fault->text;
        else if (at.program && at.program->baud != kLevel1Baud && at.program->level2BreakAt >= 0)
            markText = "breaks here, " + when + ": " +
                       (at.program->level2PulsesGoOn ? std::string("the bytes stop, where the pulses go on")
                                                     : at.program->level2.problem);
        const Picture p = pictureAt(r, rewind, static_cast<std::size_t>(at.seconds * rate), damage, at.program, title,
                                    markText);
        ok &= writeExtracted(folder, stem + "-" + std::to_string(at.number) + ".svg", pictureSvg(p), file, written,
                             names);
    }
    return ok;
}

// Seconds each side of a break that the page holds the samples of.
constexpr double kHtmlReach = 1.5;
// Breaks a file's page holds the samples around, at most.
constexpr std::size_t kHtmlViews = 64;

HtmlView htmlView(const Picture& pic) {
    HtmlView v;
    const double rate = pic.rate ? pic.rate : 1;
    // Rounded up, so the thinned rate never exceeds kHtmlViewRate; a recording at or below that
    // rate keeps every sample. A rate of 0 would give no step at all, hence the lower limit of 1.
    const std::size_t every = std::max<std::size_t>(1, (pic.rate + kHtmlViewRate - 1) / kHtmlViewRate);
    v.from = static_cast<double>(pic.firstFrame) / rate;
    // The rate of the thinned samples, not of the recording: htmlFile divides the sample count by
    // it to find where a view ends.
    v.rate = rate / static_cast<double>(every);
    // Each group of samples as the one farthest from zero.
    for (std::size_t i = 0; i < pic.samples.size(); i += every) {
        // Picking every nth sample could miss a narrow pulse, so the group's extreme is kept with
        // its sign: 300, -9000 and 200 give -9000, stored as -35. The clamp makes -32768, which
        // would be -128, into -127, so both directions have the same range.
        int far = 0;
        for (std::size_t k = i; k < i + every && k < pic.samples.size(); ++k)
            if (std::abs(pic.samples[k]) > std::abs(far)) far = pic.samples[k];
        v.samples.push_back(static_cast<std::int8_t>(std::clamp(far / 256, -127, 127)));
    }
    // Times here are seconds from the start of the recording, not of the view, as they are for the
    // bytes, faults and mark below.
    for (const PictureCell& c : pic.cells) v.cells.push_back({static_cast<double>(c.clock) / rate, c.bit});
    for (const PictureByte& b : pic.bytes) {
        // The parts are joined by spaces and empty ones skipped, so a memory byte outside any
        // known line reads "4F #12" with no trailing space.
        std::string label;
        for (const std::string& part : b.label)
            if (!part.empty()) label += (label.empty() ? "" : " ") + part;
        v.bytes.push_back({static_cast<double>(b.frame) / rate, label});
    }
    for (const PictureFault& f : pic.faults) v.faults.push_back({f.from / rate, f.to / rate, f.text});
    v.mark = static_cast<double>(pic.mark) / rate;
    v.markText = pic.markText;
    return v;
}

// One file of the page: its level, programs, listings, the samples around
// each break, and the files written for it.
HtmlFile htmlFile(const CheckedRecording& r, const SampleRewind& rewind, const std::string& extracted,
                  const std::string& folder, const std::string& htmlPath) {
    const FileReport& report = r.report;
    HtmlFile f;
    f.name = printableName(report.name);
    const std::string text = textReport(report, false);
    // The summary is the last line of the text report. The search starts before the final newline,
    // which would otherwise be the one found: in "a: x\nb\n" it finds the newline at 4 and leaves
    // "b". A report of one line is taken whole.
    const std::size_t last = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
    f.summary = text.substr(last == std::string::npos ? 0 : last + 1);
    if (!f.summary.empty() && f.summary.back() == '\n') f.summary.pop_back();
    const bool recording = report.kind == FileKind::Recording;
    // An image has no sample rate. The 0 also keeps the level block below from dividing by it.
    const std::uint32_t rate = recording ? r.header.format.nSamplesPerSec : 0;
    if (recording && r.profile && rate) {
        f.seconds = static_cast<double>(r.profile->frame) / rate;
        for (const int level : r.profile->levels)
            f.levels.push_back(static_cast<std::uint8_t>(std::min(255, level * 255 / 32768)));
    }
    const std::string prefix = printableName(report.name) + ": ";
    for (std::size_t i = 0; i < report.programs.size(); ++i) {
        const CheckedProgram& c = report.programs[i];
        const Program& p = c.program;
        HtmlProgram h;
        h.number = i + 1;
        h.place = placeText(report.kind, c.place);
        h.speed = std::to_string(c.baud) + " baud";
        h.kind = c.baud != kLevel1Baud ? level2TypeText(c.level2.type, false) : typeText(p.type);
        h.line = programText(report, i + 1, c);
        // rfind with position 0 matches only at the very start, so the file's name is taken off
        // there and nowhere else in the line.
        if (h.line.rfind(prefix, 0) == 0) h.line.erase(0, prefix.size());
        if (!h.line.empty() && h.line.back() == '\n') h.line.pop_back();
        h.good = isGood(c);
        const Span span = c.span.to > c.span.from ? c.span : Span{c.place.seconds, c.place.seconds + 0.1};
        h.from = span.from;
        h.to = span.to;
        const Fault* at = breakFault(c);
        std::size_t damage = 0;
        // The order of the branches sets which evidence wins: a fault in the signal, then a hint
        // without a fault, then the place where a Level II program's bytes stop. Good programs,
        // and those of images, take the last branch and get a break only if the converter's own
        // image has one.
        if (!h.good && recording) {
            if (at) {
                h.breakAt = breakSeconds(c);
                h.breakText = at->text;
                damage = at->frames;
            } else if (c.breakHint >= 0) {
                h.breakAt = c.breakHint;
                h.breakText = "the signal shows no fault here";
            } else if (c.baud != kLevel1Baud && c.level2BreakAt >= 0) {
                h.breakAt = c.level2BreakAt;
                h.breakText = c.level2PulsesGoOn ? "the bytes stop, where the pulses go on" : c.level2.problem;
            }
        } else if (c.exactBreakAt >= 0) {
            h.breakAt = c.exactBreakAt;
            h.breakText = "the converter's image breaks here";
        }
        // The byte and line where it goes wrong: the first unread, or where
        // the converter's image breaks.
        long byte = -1, line = -1;
        if (c.baud == kLevel1Baud && !c.salvage.unread.empty()) byte = static_cast<long>(c.salvage.unread.front().from);
        else if (c.baud == kLevel1Baud && c.exactBreakAt >= 0) byte = static_cast<long>(c.exactBreakByte);
        else if (c.baud != kLevel1Baud && !h.good) byte = static_cast<long>(c.level2.breakAt);
        if (byte >= 0 && c.baud == kLevel1Baud && p.type == ProgramType::Basic)
            line = lineHolding(p.listing, static_cast<std::size_t>(byte));
        // The listing, the lines a break or an unread byte touches marked.
        if (c.baud != kLevel1Baud) {
            for (const std::string& l : level2Listing(c.level2)) h.listing.push_back({l, false});
        } else if (p.type == ProgramType::Basic && !c.salvage.memory.empty()) {
            for (const std::string& l : salvageListing(p, c.salvage))
                h.listing.push_back({l, l.find(kUnreadMark) != std::string::npos});
        } else if (p.type == ProgramType::Basic) {
            for (const ListingLine& l : p.listing.lines)
                h.listing.push_back({listingLineText(l), c.exactBreakLine >= 0 && l.number == c.exactBreakLine});
        }
        // A salvaged program's line: the first one marked unread.
        for (const HtmlProgram::Line& l : h.listing)
            if (line < 0 && l.marked) line = std::atol(l.text.c_str());
        if (byte >= 0 && h.breakAt >= 0)
            h.breakText += " (byte " + countText(static_cast<std::size_t>(byte)) +
                           (line >= 0 ? ", line " + std::to_string(line) : std::string()) + ")";
        const std::size_t reach = static_cast<std::size_t>(kHtmlReach * rate);
        if (h.breakAt >= 0 && recording && rewind && f.views.size() < kHtmlViews) {
            // Passing at least kHtmlReach seconds of frames as the damage asks pictureAt for a
            // wide window, and a longer fault widens it further.
            const Picture pic = pictureAt(r, rewind, static_cast<std::size_t>(h.breakAt * rate), std::max(damage, reach),
                                          &c, "", "breaks here, " + exactPlaceText(h.breakAt) + ": " + h.breakText);
            if (!pic.samples.empty()) {
                // An index into `views`, so views may only be added at the end; removing or
                // sorting them would point programs at the wrong samples.
                h.view = static_cast<int>(f.views.size());
                f.views.push_back(htmlView(pic));
            }
        }
        // The samples around each of its faults too, where no view holds them yet.
        for (const Fault& fault : c.faults) {
            if (!recording || !rewind || f.views.size() >= kHtmlViews) break;
            // A program's break view is added before this loop, so faults close to the break are
            // usually covered by it. The limit on views is tested for each fault, as every new
            // view counts towards it.
            const bool held = std::any_of(f.views.begin(), f.views.end(), [&](const HtmlView& v) {
                return fault.seconds >= v.from && fault.seconds <= v.from + static_cast<double>(v.samples.size()) / v.rate;
            });
            if (held) continue;
            const Picture pic = pictureAt(r, rewind, fault.frame, std::max(fault.frames, reach), &c, "", fault.text);
            if (!pic.samples.empty()) f.views.push_back(htmlView(pic));
        }
        f.programs.push_back(std::move(h));
    }
    for (const PulseStretch& u : report.unread) f.unread.push_back({u.from, u.to});
    // For "a.cas, a.txt" the first name ends at 5 and the next begins at 7. The last name runs to
    // the end of the string, and adding 2 then takes `from` past it, which ends the loop.
    for (std::size_t from = 0; from < extracted.size();) {
        std::size_t to = extracted.find(", ", from);
        if (to == std::string::npos) to = extracted.size();
        const std::string name = extracted.substr(from, to - from);
        f.files.push_back({name, htmlLink(htmlPath, folder, name)});
        from = to + 2;
    }
    return f;
}

FileReport checkImage(const std::string& name, const std::uint8_t* start, std::size_t startCount, std::FILE* file) {
    // The bytes read for sniffing come first, as the stream already stands behind them and
    // standard input cannot be wound back.
    std::vector<std::uint8_t> image(start, start + startCount);
    std::uint8_t chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        // Tested before the chunk is added, so an oversized file is given up without being read to
        // its end; exactly 16 MiB still passes.
        if (image.size() + n > kMostImageBytes)
            return unreadableFile(name, FileKind::Image, "is larger than any CAS image (16 MiB), and no WAV recording");
        image.insert(image.end(), chunk, chunk + n);
    }
    // fread returns 0 both at the end and on an error. Without this test, an image cut short by a
    // read error would be judged as if it were whole.
    if (std::ferror(file)) return unreadableFile(name, FileKind::Image, "cannot be read!");
    return imageFindings(name, image);
}

// DIR/NAME-N.cas, or NAME-N-bad.cas, and for BASIC NAME-N.txt; the names
// written are listed in `names`.
bool extractPrograms(const FileReport& report, const std::string& folder, const std::string& name, std::FILE* input,
                     Written& written, std::string& names) {
    bool ok = true;
    for (std::size_t i = 0; i < report.programs.size(); ++i) {
        const CheckedProgram& c = report.programs[i];
        const Program& p = c.program;
        // The number is the program's place in the report, counted from 1, and "-bad" follows it,
        // so numbers stay in tape order whether programs are good or not.
        const std::string stem = name + "-" + std::to_string(i + 1) + (isGood(c) ? "" : "-bad");
        if (c.baud != kLevel1Baud) {
            // Its own image at its speed: the leader, the sync byte and its bytes.
            const std::vector<std::uint8_t> image = level2Tape(c, kImageLeaderBytes);
            ok &= writeExtracted(folder, stem + ".cas", std::string(image.begin(), image.end()), input, written, names);
            std::string text;
            for (const std::string& line : level2Listing(c.level2)) text += line + "\n";
            // The type decides on the second file: .bas and .asm hold the listing, .cmd the bytes
            // as cmdFile lays them out. Any other type leaves the .cas alone.
            if (c.level2.type == Level2Type::Basic) ok &= writeExtracted(folder, stem + ".bas", text, input, written, names);
            if (c.level2.type == Level2Type::Edtasm) ok &= writeExtracted(folder, stem + ".asm", text, input, written, names);
            if (c.level2.type == Level2Type::System) {
                const std::vector<std::uint8_t> cmd = cmdFile(c.level2, c.level2Bytes);
                ok &= writeExtracted(folder, stem + ".cmd", std::string(cmd.begin(), cmd.end()), input, written, names);
            }
            continue;
        }
        // A salvaged program at its full length, the best guess in its unread bytes.
        Program whole = p;
        if (!c.salvage.memory.empty()) {
            // The salvaged bytes end with the checksum, so the last one is split off and the rest
            // becomes the memory. This changes a copy; the report's program keeps what was really
            // read.
            whole.memory.assign(c.salvage.memory.begin(), c.salvage.memory.end() - 1);
            whole.checksumStored = c.salvage.memory.back();
            whole.checksumArrived = true;
        }
        const std::vector<std::uint8_t> image = programImage(whole);
        ok &= writeExtracted(folder, stem + ".cas", std::string(image.begin(), image.end()), input, written, names);
        if (p.type != ProgramType::Basic) continue;
        std::string listing;
        if (!c.salvage.memory.empty())
            for (const std::string& line : salvageListing(p, c.salvage)) listing += line + "\n";
        else
            for (const ListingLine& line : p.listing.lines) listing += listingLineText(line) + "\n";
        ok &= writeExtracted(folder, stem + ".txt", listing, input, written, names);
    }
    return ok;
}

}  // namespace

int runCheck(const std::vector<std::string>& args, bool dropped) {
    const CheckOptions options = parseCheckOptions(args);
    // Files dropped on the program, with no option: each program extracted beside its recording.
    const bool beside = dropped && !options.files.empty() && options.files.size() == args.size();
    if (!options.error.empty()) {
        printError(options.error);
        writeText(stderr, kCheckBrief);
        return kCheckFailed;
    }
    if (options.help) return writeText(stdout, kCheckUsage) && std::fflush(stdout) == 0 ? kCheckGood : kCheckFailed;
    if (options.version)
        return writeText(stdout, std::string("tapewren-check ") + TAPEWREN_VERSION + "\n") && std::fflush(stdout) == 0
                   ? kCheckGood : kCheckFailed;
    // The page may not take the place of a file being checked.
    if (!options.html.empty()) {
        // The page is written last, with no input to compare it with, so writeExtracted cannot
        // make this test then. If no file of that name opens, `page` is null and there is nothing
        // to protect.
        File page(openInput(options.html));
        for (const std::string& f : options.files)
            if (page && isSameFile(page.get(), f)) {
                printError(options.html + ": would overwrite the file being checked; not written");
                return kCheckFailed;
            }
    }
    if (options.extract && !makeDirectories(options.extractDir)) {
        printError(options.extractDir + ": the folder cannot be created: " + lastSystemError());
        return kCheckFailed;
    }

    std::vector<FileReport> reports;
    std::vector<HtmlFile> htmlFiles;
    Written written;
    const std::vector<std::string> stems = programStems(options.files);
    bool writeFailed = false;
    // Each of these notices is printed once a run, however many images are given.
    bool imageRecoverySaid = false, imagePictureSaid = false;
    // Extraction, pictures and the report of one file, checked.
    const auto finishFile = [&](CheckedRecording& recording, std::FILE* input, const SampleRewind& rewind,
                                const std::string& name, const std::string& stem) {
        FileReport& report = recording.report;
        // Filled by extraction and then by the pictures, and read by the page and the text line
        // after them; those steps must keep this order or the later ones would list too few files.
        std::string extracted;
        const PathParts parts = splitPath(name, isAnsiLeadByte);
        if (!report.unreadable && options.extract)
            writeFailed |= !extractPrograms(report, asFolder(options.extractDir), stem, input, written, extracted);
        else if (!report.unreadable && beside && name != kStandardInput)
            writeFailed |= !extractPrograms(report, asFolder(parts.drive + parts.directory), stem, input, written, extracted);
        const std::string folder = options.extract ? options.extractDir : parts.drive + parts.directory;
        if (rewind && report.kind == FileKind::Recording && !report.unreadable && options.picture)
            writeFailed |= !writePictures(recording, input, rewind, asFolder(folder), stem, written, extracted);
        if (!options.html.empty() && !report.unreadable)
            htmlFiles.push_back(htmlFile(recording, rewind, extracted, folder, options.html));
        if (!options.json) {
            std::string text = textReport(report, options.list);
            if (!extracted.empty())
                text += printableName(name) + ": " +
                        (options.extract ? "extracted to " + printableName(options.extractDir)
                                         : beside ? std::string("extracted beside it") : std::string("written")) +
                        ": " + extracted + "\n";
            writeText(stdout, text);
            std::fflush(stdout);
        }
        // The report is moved away here, so this must stay the last step, and the caller may not
        // use the recording's report afterwards.
        reports.push_back(std::move(report));
    };
    // Everything finishFile needs later is kept, with the input still open because the pictures
    // read it again. Members are destroyed in reverse order, so the rewind goes first, then the
    // sound, then the file.
    struct Stashed {
        CheckedRecording recording;
        File input;
        SoundOpen sound;
        SampleRewind rewind;
        std::string name;
        std::size_t index;
    };
    std::vector<Stashed> stash;  // --takes: every file checked before any is reported
    for (std::size_t f = 0; f < options.files.size(); ++f) {
        std::string name;
        File input(openChecked(options.files[f], name));
        CheckedRecording recording;
        FileReport& report = recording.report;
        SoundOpen sound;       // a recording read through the sound library
        SampleRewind rewind;   // its samples again from the first
        bool isRecording = false;
        if (!input) {
            // Taken before isDirectory and pathExists are called, as their own system calls could
            // replace the reason.
            const std::string why = lastSystemError();
            const FileKind kind = isDirectory(name) ? FileKind::Folder : !pathExists(name) ? FileKind::Missing : FileKind::Image;
            report = unreadableFile(name, kind, "unable to open file: " + why);
        } else {
            std::uint8_t start[kSniffBytes];
            // These first bytes are handed on to whichever reader takes the file, together with
            // the stream that now stands behind them.
            const std::size_t got = std::fread(start, 1, sizeof start, input.get());
            const InputKind kind = sniffInput(start, got);
            // The page's finer count wins when both are asked for; writePictures gathers those
            // columns into fewer for its own drawing.
            const std::size_t columns = !options.html.empty() ? kHtmlColumns : options.picture ? kProfileColumns : 0;
            RecordingRead read = readRecording(name, input.get(), start, got, kind, options.recover, columns);
            isRecording = read.isRecording;
            if (isRecording) {
                recording = std::move(read.recording);
                sound = std::move(read.sound);
                rewind = std::move(read.rewind);
            } else if (kind != InputKind::Image) {
                report = unreadableFile(name, FileKind::Other, std::string(inputKindText(kind)) +
                                    ", not a WAV recording or CAS image; " + conversionHint(kind, name));
            } else {
                report = checkImage(name, start, got, input.get());
                if (options.recoverAsked && !imageRecoverySaid) {
                    printError("--recover: a CAS image holds bits, not a signal; its programs are checked as they are");
                    imageRecoverySaid = true;
                }
                if (options.picture && !imagePictureSaid) {
                    printError("--picture: a CAS image holds bits, not a signal; pictures are of recordings alone");
                    imagePictureSaid = true;
                }
            }
        }
        if (isRecording && !report.unreadable) {
            placeFaults(report, recording.bits.track, recording.bits.timed, recording.header, -int{recording.bits.edges.pulseThreshold},
                        rewind);
        }
        if (report.unreadable) printError(printableName(name) + ": " + report.problem);
        // After this push the recording, input and rewind are empty shells, so the loop must go on
        // at once. `f` is kept to find the input's stem later.
        if (options.takes) {
            stash.push_back({std::move(recording), std::move(input), std::move(sound), std::move(rewind), name, f});
            continue;
        }
        finishFile(recording, input.get(), rewind, name, stems[f]);
    }
    // Takes of one side: one report of it; else each file as it stands.
    if (options.takes) {
        // The takes point into `stash`, which must not grow or shrink while they are in use. An
        // image has no track, so it gets a null pointer and a rate of 0.
        std::vector<Take> takes;
        // A single file, or an unreadable one among several, makes this false; each file is then
        // reported alone without the message about different programs.
        bool readable = stash.size() >= 2;
        for (const Stashed& t : stash) {
            const FileReport& r = t.recording.report;
            readable &= !r.unreadable;
            const bool recording = r.kind == FileKind::Recording;
            takes.push_back({&r, recording ? &t.recording.bits.track : nullptr, recording ? t.recording.header.format.nSamplesPerSec : 0});
        }
        if (readable && sameSide(takes)) {
            CheckedRecording side;
            side.report = mergeTakes(takes);
            std::string names;
            for (std::size_t i = 0; i < stash.size(); ++i) {
                side.report.takes.push_back(stash[i].name);
                names += (i ? ", " : "") + printableName(stash[i].name) + " (" + std::to_string(i + 1) + ")";
            }
            side.report.note = "takes of one side: " + names;
            // The merged side has no samples of its own, so it gets an empty rewind and with it no
            // pictures. Its files are named after the first take.
            finishFile(side, stash.front().input.get(), {}, stash.front().name, stems[stash.front().index]);
        } else {
            if (readable)
                printError("--takes: the files hold different programs, not takes of one side; each is reported alone");
            for (Stashed& t : stash) finishFile(t.recording, t.input.get(), t.rewind, t.name, stems[t.index]);
        }
    }
    // JSON is written once for all inputs, which is why finishFile prints nothing when it is
    // chosen.
    if (options.json) writeText(stdout, jsonReport(reports, options.list));
    if (!options.html.empty()) {
        std::string names;
        writeFailed |= !writeExtracted("", options.html, htmlReport(htmlFiles), nullptr, written, names);
    }
    const int code = checkExitCode(reports);
    // Failed output outranks the verdict: a report that could not be delivered, or a file that
    // could not be written, returns kCheckFailed even where every program is good.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return kCheckFailed;
    return writeFailed ? kCheckFailed : code;
}
