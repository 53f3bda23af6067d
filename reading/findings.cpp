#include "reading/findings.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "level1/header_repair.h"
#include "reading/level2_findings.h"
#include "reading/program_span.h"
#include "reading/recovered.h"
#include "level1/program.h"
#include "tape/level1_signal.h"

namespace {

// A steepest rise this small gives a threshold of 0: every level entry counts
// as a pulse, and the "bits" are only the silence's.
constexpr int kSilentRise = -4;

template <typename PlaceOf>
void addPrograms(FileReport& report, const ProgramHunt& hunt, PlaceOf placeOf) {
    for (const Program& p : hunt.programs) report.programs.push_back({p, placeOf(p.syncBit)});
    report.stoppedEarly = hunt.stoppedEarly;
}

// A loader hunts for the first 0xA5 in any eight bits: one before the first
// program locks onto noise.
std::size_t falseSyncBefore(const BitView& bits, const FileReport& report) {
    if (report.programs.empty()) return bits.count;
    const std::size_t first = firstSyncPattern(bits);
    return first < report.programs.front().program.syncBit ? first : bits.count;
}

// Whether two spans of a tape overlap.
bool overlap(const Span& a, const Span& b) { return a.from < b.to && b.from < a.to; }

// Programs another reading of the cells gives where the converter's windows
// do not (the ROM's own, the tape's own clock): each good one in place of
// the bad ones it overlaps, or where there are none; with `badToo`, a bad
// one where nothing was found at all.
void addReadPrograms(FileReport& report, const BitTrack& track, std::uint32_t rate, bool badToo) {
    const BitView view{track.packed.data(), track.count};
    std::vector<CheckedProgram> found;
    for (const Program& p : findPrograms(view, false).programs) {
        // A program the converter's cells do not give must look as a recovered one does.
        if (p.status == ProgramStatus::NotAProgram || (p.status == ProgramStatus::Good && !passesForRecovered(p))) continue;
        if (!badToo && p.status != ProgramStatus::Good) continue;
        CheckedProgram c{p, {static_cast<double>(track.clockAt(p.syncBit)) / rate, p.syncBit}};
        c.span = programSpan(track, p, rate);
        c.bitRate = leaderBitRate(track, p.syncBit, rate);
        c.timed = true;
        found.push_back(std::move(c));
    }
    // Weighed against the other readings' programs alone: a side's
    // programs, leader to leader, touch each other.
    std::vector<CheckedProgram> others = std::move(report.programs), taken;
    for (CheckedProgram& t : found) {
        bool any = false, good = false;
        for (const CheckedProgram& e : others)
            if (overlap(e.span, t.span)) {
                any = true;
                good |= isGood(e);
            }
        if (good || (!isGood(t) && any)) continue;
        if (isGood(t)) std::erase_if(others, [&](const CheckedProgram& e) { return overlap(e.span, t.span); });
        taken.push_back(std::move(t));
    }
    report.programs = std::move(others);
    for (CheckedProgram& t : taken) report.programs.push_back(std::move(t));
    std::stable_sort(report.programs.begin(), report.programs.end(),
                     [](const CheckedProgram& a, const CheckedProgram& b) { return a.place.seconds < b.place.seconds; });
}

}  // namespace

void repairHeaders(std::vector<CheckedProgram>& programs, const BitView& view, const BitTrack* track, std::uint32_t rate) {
    for (std::size_t k = 0; k < programs.size(); ++k) {
        CheckedProgram& c = programs[k];
        if (c.baud != kLevel1Baud || c.headerRepaired) continue;
        // To where the cells stop, and the next program's sync byte at most.
        std::size_t end = track ? cellsEnd(*track, c.program.syncBit, rate) : view.count;
        if (k + 1 < programs.size() && programs[k + 1].program.syncBit > c.program.syncBit)
            end = std::min(end, programs[k + 1].program.syncBit);
        const RepairedHeader r = repairHeader(c.program, view, end);
        if (!r.found || r.program.status != ProgramStatus::Good) continue;
        c.headerRepaired = true;
        c.headerStart = c.program.start;
        c.headerEnd = c.program.end;
        c.program = r.program;
    }
    // Programs found inside one that now runs past them were its bytes.
    for (std::size_t k = 0; k < programs.size(); ++k) {
        if (!programs[k].headerRepaired) continue;
        const Program& p = programs[k].program;
        std::erase_if(programs, [&](const CheckedProgram& o) {
            return !isGood(o) && o.program.syncBit > p.syncBit && o.program.syncBit < p.endBit;
        });
    }
}

namespace {

// A recording's problem where the hunt finds no program.
constexpr const char* kNoSyncAnywhere = "no sync byte after a leader anywhere";

// A stretch that is this much leader, ending within this many seconds of a
// good program's start, is that program's leader broken by a dip.
constexpr double kLeaderPartOfStretch = 0.5, kLeaderDipSeconds = 1.0;

}  // namespace

void addUnread(FileReport& report, const std::vector<const BitTrack*>& tracks, std::uint32_t rate) {
    std::vector<Span> taken;
    for (const CheckedProgram& c : report.programs) taken.push_back(c.span);
    std::vector<PulseStretch> all;
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        const BitTrack* t = tracks[k];
        // Methods often read the very same cells: each set of them is walked once.
        const auto same = [t](const BitTrack* o) {
            return o->count == t->count && o->steps == t->steps && o->marks == t->marks && o->far == t->far &&
                   o->packed == t->packed;
        };
        if (std::any_of(tracks.begin(), tracks.begin() + static_cast<std::ptrdiff_t>(k), same)) continue;
        // A track whose cells all lie in one stretch or program seen already adds nothing.
        if (t->count == 0) continue;
        const double first = static_cast<double>(t->marks.front()) / rate, last = static_cast<double>(t->lastClock) / rate;
        if (std::any_of(taken.begin(), taken.end(), [&](const Span& s) { return s.from <= first && last <= s.to; }))
            continue;
        const std::vector<PulseStretch> found = pulseStretches(*t, rate, taken);
        all.insert(all.end(), found.begin(), found.end());
        // A stretch one track saw whole the next need not walk again.
        for (const PulseStretch& f : found)
            if (f.to - f.from >= kStretchSeconds || f.leaderBits >= kStretchLeaderBits) taken.push_back({f.from, f.to});
    }
    report.unread = mergeStretches(std::move(all));
    if (!tracks.empty()) findStretchSyncs(report.unread, *tracks.front(), rate);
    // A sync byte after a leader with hiss in it is one all the same.
    const std::string none = kNoSyncAnywhere;
    if (report.programs.empty() && report.problem.compare(0, none.size(), none) == 0)
        for (const PulseStretch& s : report.unread)
            if (s.syncSeconds >= 0) {
                report.problem.replace(0, none.size(), "no program after the sync byte at " + exactPlaceText(s.syncSeconds) +
                                                           ", the first after a leader, with hiss in it");
                break;
            }
    // A leader broken by a dip, just before a good program: its own leader,
    // and nothing lost.
    std::erase_if(report.unread, [&](const PulseStretch& s) {
        if (s.leaderSeconds < kLeaderPartOfStretch * (s.to - s.from)) return false;
        return std::any_of(report.programs.begin(), report.programs.end(), [&](const CheckedProgram& c) {
            return isGood(c) && c.span.from >= s.to - kStretchSeconds && c.span.from - s.to <= kLeaderDipSeconds;
        });
    });
    // Pulses at another speed alone: that is what the recording holds.
    if (!report.programs.empty() || report.unread.empty()) return;
    for (const PulseStretch& s : report.unread)
        if (s.rhythm == Rhythm::LevelOne) return;
    report.problem = rhythmText(report.unread.front().rhythm);
}

FileReport recordingFindings(const std::string& name, const RecordingBits& bits) {
    FileReport report;
    report.name = name;
    report.kind = FileKind::Recording;
    const BitTrack& track = bits.track;
    const BitView view{track.packed.data(), track.count};
    const auto placeOf = [&](std::size_t bit) {
        return Place{static_cast<double>(track.clockAt(bit)) / bits.rate, bit};
    };
    addPrograms(report, findPrograms(view, false), placeOf);
    repairHeaders(report.programs, view, &track, bits.rate);
    for (CheckedProgram& c : report.programs) c.span = programSpan(track, c.program, bits.rate);
    const std::size_t falseSync = falseSyncBefore(view, report);
    for (CheckedProgram& c : report.programs) c.bitRate = leaderBitRate(track, c.program.syncBit, bits.rate);
    // The machine's own reading first: what the ROM loads is good.
    addReadPrograms(report, bits.machine, bits.rate, false);
    addReadPrograms(report, bits.timed, bits.rate, true);
    addLevel2Programs(report, bits);
    if (falseSync < view.count)
        report.note = "the converter's CAS image of this recording opens at a false sync byte at " +
                      placeText(FileKind::Recording, placeOf(falseSync)) +
                      ", before program 1, and will not load: --extract writes each program's own image";
    if (report.programs.empty()) {
        if (track.count == 0)
            report.problem = "no pulses at all (no bit cell could be read)";
        else if (bits.edges.stats.edgeMin > kSilentRise)
            report.problem = "the recording is silent (its steepest rise is " +
                             std::to_string(-int{bits.edges.stats.edgeMin}) + ")";
        else
            report.problem = std::string(kNoSyncAnywhere) + "; pulses from " +
                             placeText(FileKind::Recording, placeOf(0)) + " to " +
                             placeText(FileKind::Recording, placeOf(track.count - 1));
    }
    return report;
}

FileReport imageFindings(const std::string& name, const std::vector<std::uint8_t>& image) {
    FileReport report;
    report.name = name;
    report.kind = FileKind::Image;
    const BitView view{image.data(), image.size() * 8};
    addPrograms(report, findPrograms(view, true), [](std::size_t bit) { return Place{0, bit}; });
    repairHeaders(report.programs, view, nullptr, 0);
    addLevel2ImagePrograms(report, view);
    const std::size_t falseSync = falseSyncBefore(view, report);
    if (falseSync < view.count)
        report.note = "a loader finds a false sync byte at " + placeText(FileKind::Image, {0, falseSync}) +
                      ", before program 1, and loads nothing useful: --extract writes each program's own image";
    if (report.programs.empty())
        report.problem = "no sync byte after a leader anywhere in " + countText(image.size()) +
                         (image.size() == 1 ? " byte" : " bytes");
    return report;
}
