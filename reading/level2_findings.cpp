#include "reading/level2_findings.h"

#include <algorithm>
#include <cmath>

#include "reading/program_span.h"
#include "level1/program.h"
#include "level2/tape_image.h"
#include "recover/cycle_reader.h"
#include "tape/highspeed_signal.h"
#include "tape/level2_signal.h"

namespace {

// The sync byte of a 500-baud tape, as Level I's.
constexpr std::uint8_t kLevel2Sync = 0xA5;
// Cells after the place its bytes stop that tell a tape that goes on.
constexpr std::size_t kGoingOnCells = 64;
// Sync bytes this close in seconds are one, read two ways.
constexpr double kSameSync = 0.01;
// A spacing of this many cells ends the bytes after a sync byte: the tape stopped.
constexpr double kEndGapCells = 4;

ProgramStatus statusOf(Level2Status s) {
    switch (s) {
        case Level2Status::Good: return ProgramStatus::Good;
        case Level2Status::CutShort: return ProgramStatus::CutShort;
        case Level2Status::BadChecksum: return ProgramStatus::BadChecksum;
        case Level2Status::BadStructure: return ProgramStatus::BadListing;
    }
    return ProgramStatus::BadListing;
}

// The cells of a program that the signal leaves in doubt: a program with no
// checksum on tape (BASIC, EDTASM source, data) is then not vouched for.
void judge(CheckedProgram& c, const BitTrack* track, std::uint32_t rate, const std::vector<std::uint8_t>* doubt) {
    if (!track) return;
    const Program& p = c.program;
    // Where the bytes go wrong, in the recording.
    if (c.level2.status != Level2Status::Good) {
        const std::size_t bitsEach = c.baud == kHighSpeedBaud ? kHighSpeedFrameBits : 8;
        const std::size_t bit = std::min(p.syncBit + 8 + bitsEach * c.level2.breakAt, track->count ? track->count - 1 : 0);
        if (track->count) c.level2BreakAt = static_cast<double>(track->clockAt(bit)) / rate;
        // Cut short where cells go on within a second: bits were lost, the tape did not end.
        if (c.level2.status == Level2Status::CutShort && bit + kGoingOnCells < track->count)
            c.level2PulsesGoOn = track->clockAt(bit + kGoingOnCells) - track->clockAt(bit) < rate;
    }
    if (!doubt) return;
    // From after the sync byte: its last cell holds the pause castool writes.
    for (std::size_t i = p.syncBit + 8; i < p.endBit && i < doubt->size(); ++i) {
        if (!(*doubt)[i]) continue;
        // The Model III never times a start bit, and holds the line before
        // the first: that one is any 0, before bytes whose structure holds.
        if (c.baud == kHighSpeedBaud && i == p.syncBit + 8 && c.level2.type != Level2Type::Data) continue;
        if (c.cellsInDoubt++ == 0) c.firstDoubt = static_cast<double>(track->clockAt(i)) / rate;
    }
    c.doubtful = c.cellsInDoubt > 0 && c.level2.type != Level2Type::System;
}

// The program that the bytes after the sync byte at bit `sync` begin, at
// `baud`: its bytes those it takes (all that came, when it is bad), its
// place and its bits in the stream.
CheckedProgram programAfter(std::size_t sync, unsigned baud, std::vector<std::uint8_t> bytes, const BitTrack* track,
                            std::uint32_t rate) {
    CheckedProgram c{{}, {track ? static_cast<double>(track->clockAt(sync)) / rate : 0, sync}};
    c.baud = baud;
    c.level2 = readLevel2Program(bytes.data(), bytes.size());
    // A good program ends where its structure does; a bad one keeps every
    // byte that came, to be given back.
    if (c.level2.status == Level2Status::Good) bytes.resize(c.level2.bytes);
    Program& p = c.program;
    p.syncBit = sync;
    p.endBit = sync + 8 + (baud == kHighSpeedBaud ? kHighSpeedFrameBits : 8) * bytes.size();
    p.status = statusOf(c.level2.status);
    p.headerBytes = kHeaderBytes;
    c.level2Bytes = std::move(bytes);
    return c;
}

// Every sync byte after a leader in `view`, and the program its bytes
// begin; with a track, the bytes end where its pulses stop.
std::vector<CheckedProgram> huntLevel2(const BitView& view, const BitTrack* track, std::uint32_t rate,
                                       const std::vector<std::uint8_t>* doubt) {
    std::vector<CheckedProgram> found;
    const double gap = track ? kEndGapCells * kLevel2CellSeconds * rate : 0;
    std::size_t zeros = 0;
    for (std::size_t i = 0; i + 8 <= view.count;) {
        if (bitAt(view, i) == 0) {
            ++zeros;
            ++i;
            continue;
        }
        if (zeros < kLeaderBits || byteAt(view, i) != kLevel2Sync) {
            zeros = 0;
            ++i;
            continue;
        }
        // The bytes after the sync byte, up to where the pulses stop.
        std::vector<std::uint8_t> bytes;
        for (std::size_t at = i + 8; at + 8 <= view.count; at += 8) {
            if (track && track->clockAt(at + 7) - track->clockAt(at - 1) > gap + 7 * kLevel2CellSeconds * rate) break;
            bytes.push_back(byteAt(view, at));
        }
        CheckedProgram c = programAfter(i, kLevel2Baud, std::move(bytes), track, rate);
        zeros = 0;
        i = std::max(c.program.endBit, i + 8);
        judge(c, track, rate, doubt);
        if (!c.level2Bytes.empty()) found.push_back(std::move(c));
    }
    return found;
}

// A leader of 0x55 bytes looked at this many bits at a time, back from
// where it runs unbroken: as many bits as this that differ from the one
// before keep it a leader.
constexpr std::size_t kLeaderGlance = 16, kLeaderGlanceAlike = 12;

std::size_t alternations(const BitView& view, std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t k = std::max<std::size_t>(from, 1); k < to; ++k) n += bitAt(view, k) != bitAt(view, k - 1);
    return n;
}

// Every 0x7F after a leader of 0x55 bytes in `view`, and the program of the
// bytes after it, each after its 0 start bit; with a track, the bytes end
// where its cycles stop, and anywhere a start bit reads 1.
std::vector<CheckedProgram> huntHighSpeed(const BitView& view, const BitTrack* track, std::uint32_t rate,
                                          const std::vector<std::uint8_t>* doubt) {
    std::vector<CheckedProgram> found;
    const double gap = track ? 6 * kHighSpeedFrameBits * kHighSpeedShortSeconds * 2 * rate : 0;
    std::size_t alternating = 0;  // bits of 0101... so far, ending at i
    for (std::size_t i = 0; i + 8 <= view.count; ++i) {
        if (byteAt(view, i) != kHighSpeedSync || alternating < kLeaderBits) {
            const unsigned bit = bitAt(view, i);
            alternating = (i > 0 && bit != bitAt(view, i - 1)) ? alternating + 1 : 1;
            continue;
        }
        std::vector<std::uint8_t> bytes;
        std::size_t at = i + 8;
        for (; at + kHighSpeedFrameBits <= view.count; at += kHighSpeedFrameBits) {
            if (bitAt(view, at) != 0) break;  // no start bit: the bytes end
            if (track && track->clockAt(at + kHighSpeedFrameBits - 1) - track->clockAt(at) > gap) break;
            bytes.push_back(byteAt(view, at + 1));  // after the start bit
        }
        CheckedProgram c = programAfter(i, kHighSpeedBaud, std::move(bytes), track, rate);
        // From the leader's first cycle, across a click or two in it: it is
        // no stretch of pulses unread.
        std::size_t leader = i - alternating;
        while (leader >= kLeaderGlance && alternations(view, leader - kLeaderGlance, leader) >= kLeaderGlanceAlike)
            leader -= kLeaderGlance;
        if (track)
            c.span = {static_cast<double>(track->clockAt(leader)) / rate,
                      static_cast<double>(track->clockAt(c.program.endBit - 1)) / rate + 2 * kHighSpeedShortSeconds};
        judge(c, track, rate, doubt);
        alternating = 0;
        const std::size_t end = std::max(c.program.endBit, i + 8);
        // A sync byte with no byte after it is no program.
        if (!c.level2Bytes.empty()) found.push_back(std::move(c));
        i = end - 1;
    }
    return found;
}

void sortByPlace(FileReport& report) {
    std::stable_sort(report.programs.begin(), report.programs.end(), [](const CheckedProgram& a, const CheckedProgram& b) {
        return a.place.seconds < b.place.seconds || (a.place.seconds == b.place.seconds && a.place.bit < b.place.bit);
    });
}

// With `whereNone`, only good programs where no reading found any at all.
void addFound(FileReport& report, const BitTrack& t, std::vector<CheckedProgram> found, std::uint32_t rate,
              bool whereNone = false) {
    for (CheckedProgram& c : found) {
        if (c.baud == kLevel2Baud) c.span = programSpan(t, c.program, rate);
        c.bitRate = c.baud == kLevel2Baud ? leaderBitRate(t, c.program.syncBit, rate) : 0;
        c.timed = true;
        if (whereNone) {
            const bool any = std::any_of(report.programs.begin(), report.programs.end(), [&](const CheckedProgram& e) {
                return e.span.from < c.span.to && c.span.from < e.span.to;
            });
            if (!any && isGood(c)) report.programs.push_back(std::move(c));
            continue;
        }
        // Cells the other speeds' decodings misread there are no program of theirs.
        const Span span = c.span;
        const auto overlaps = [&](const CheckedProgram& e) { return e.span.from < span.to && span.from < e.span.to; };
        std::erase_if(report.programs, [&](const CheckedProgram& e) { return e.baud != c.baud && !isGood(e) && overlaps(e); });
        // The same program read another way: the better of the two.
        const auto same = std::find_if(report.programs.begin(), report.programs.end(), [&](const CheckedProgram& e) {
            return e.baud == c.baud && std::fabs(e.place.seconds - c.place.seconds) < kSameSync * 10;
        });
        if (same != report.programs.end()) {
            // Both good, with different bytes: neither is vouched for, unless
            // one alone has no cell in doubt (the ROM's reading of a tape
            // whose timing the clocked reading doubts).
            if (c.program.status == ProgramStatus::Good && same->program.status == ProgramStatus::Good &&
                c.level2Bytes != same->level2Bytes) {
                if ((c.cellsInDoubt == 0) != (same->cellsInDoubt == 0)) {
                    if (c.cellsInDoubt == 0) *same = std::move(c);
                } else {
                    same->doubtful = true;
                }
                continue;
            }
            const bool better = (isGood(c) && !isGood(*same)) ||
                                (isGood(c) == isGood(*same) && c.level2Bytes.size() > same->level2Bytes.size());
            if (better) *same = std::move(c);
            continue;
        }
        report.programs.push_back(std::move(c));
    }
}

}  // namespace

void addLevel2Programs(FileReport& report, const RecordingBits& bits) {
    if (bits.rate == 0) return;
    // The ROM's own reading first, then the cells timed by the tape's clock.
    // The ROM's readings judge no cell's timing: they vouch only for bytes
    // whose structure holds, never for data that nothing checks.
    const auto structured = [](std::vector<CheckedProgram> found) {
        std::erase_if(found, [](const CheckedProgram& c) { return c.level2.type == Level2Type::Data; });
        return found;
    };
    addFound(report, bits.level2Machine,
             structured(huntLevel2({bits.level2Machine.packed.data(), bits.level2Machine.count}, &bits.level2Machine,
                                   bits.rate, &bits.level2MachineDoubt)),
             bits.rate);
    addFound(report, bits.level2, huntLevel2({bits.level2.packed.data(), bits.level2.count}, &bits.level2, bits.rate,
                                             &bits.level2Doubt), bits.rate);
    // At 1500 baud, read either way up: where both read a program, the better one.
    for (const bool inverted : {false, true}) {
        const BitTrack& t = inverted ? bits.highSpeedInverted : bits.highSpeed;
        const std::vector<std::uint8_t>& doubt = inverted ? bits.highSpeedInvertedDoubt : bits.highSpeedDoubt;
        addFound(report, t, huntHighSpeed({t.packed.data(), t.count}, &t, bits.rate, &doubt), bits.rate);
    }
    // The pulses as the latch sees them, where no other reading finds a
    // program: a quiet tape through a steep band-pass, whose hiss and
    // ringing the edge signal takes for pulses.
    addFound(report, bits.level2Fall,
             structured(huntLevel2({bits.level2Fall.packed.data(), bits.level2Fall.count}, &bits.level2Fall, bits.rate,
                                   &bits.level2FallDoubt)),
             bits.rate, true);
    sortByPlace(report);
}


void addLevel2ImagePrograms(FileReport& report, const BitView& view) {
    // An image that begins with the leader byte 0x55 is a 1500-baud one.
    if (view.count >= 8 && bitAt(view, 1) == 1 && bitAt(view, 0) == 0 && view.packed[0] == kHighSpeedLeader) {
        report.programs.clear();
        for (CheckedProgram& c : huntHighSpeed(view, nullptr, 0, nullptr)) report.programs.push_back(std::move(c));
        return;
    }
    // Else it holds no speed: a Level II program stands where Level I
    // reads no program, and its bytes hold a Level II program's structure.
    for (CheckedProgram& c : huntLevel2(view, nullptr, 0, nullptr)) {
        // Bytes whose structure breaks tell no speed: a random byte 0x55
        // after the sync byte is no SYSTEM tape.
        if (c.level2.type == Level2Type::Data || c.level2.status == Level2Status::BadStructure) continue;
        const std::size_t sync = c.program.syncBit;
        const std::size_t end = c.program.endBit;
        bool goodLevel1 = false;
        for (const CheckedProgram& e : report.programs)
            goodLevel1 |= e.baud == kLevel1Baud && e.program.syncBit >= sync && e.program.syncBit < end &&
                          e.program.status != ProgramStatus::NotAProgram;
        if (goodLevel1) continue;
        std::erase_if(report.programs, [&](const CheckedProgram& e) {
            return e.baud == kLevel1Baud && e.program.syncBit >= sync && e.program.syncBit < end;
        });
        report.programs.push_back(std::move(c));
    }
    sortByPlace(report);
}

std::vector<std::uint8_t> level2Tape(const CheckedProgram& c, std::size_t leaderBytes) {
    return level2Image(c.level2Bytes, leaderBytes, c.baud);
}

namespace {

// Per byte after the sync byte of a 500-baud program: whether any of its cells is in doubt.
std::vector<bool> doubtfulBytes(const CheckedProgram& c, const std::vector<std::uint8_t>& doubt) {
    std::vector<bool> out(c.level2Bytes.size(), false);
    for (std::size_t k = 0; k < out.size(); ++k)
        for (std::size_t i = c.program.syncBit + 8 + 8 * k; i < c.program.syncBit + 16 + 8 * k && i < doubt.size(); ++i)
            if (doubt[i]) out[k] = true;
    return out;
}

}  // namespace

void recoverLevel2(FileReport& report, const RecordingBits& plain, const BitTrack& track,
                   const std::vector<std::uint8_t>& doubt, const std::string& method, std::uint32_t rate) {
    const BitView view{track.packed.data(), track.count};
    for (CheckedProgram& found : huntLevel2(view, &track, rate, &doubt)) {
        if (found.level2.status != Level2Status::Good) continue;
        found.span = programSpan(track, found.program, rate);
        found.bitRate = leaderBitRate(track, found.program.syncBit, rate);
        found.method = method;
        found.timed = true;
        bool placed = false, overlaps = false;
        for (CheckedProgram& c : report.programs) {
            overlaps |= c.span.from < found.span.to && found.span.from < c.span.to;
            // The bad one it stands in for: the same sync byte, give or take a cell or two.
            if (placed || c.baud != kLevel2Baud || isGood(c) || std::fabs(c.place.seconds - found.place.seconds) > kSameSync)
                continue;
            // Read in doubt: good only where the plain reading gives the same
            // bytes, and no byte is in doubt in both.
            if (found.doubtful) {
                if (c.level2Bytes != found.level2Bytes) continue;
                const std::vector<bool> a = doubtfulBytes(c, plain.level2Doubt), b = doubtfulBytes(found, doubt);
                bool both = false;
                for (std::size_t k = 0; k < a.size(); ++k) both |= a[k] && b[k];
                if (both) continue;
                found.doubtful = false;
                found.cellsInDoubt = 0;
                found.method = method + ", agreeing with the plain reading";
            }
            c = found;
            placed = true;
        }
        // Where the plain reading found nothing, it stands on its own: in
        // doubt too, so that the program is named, not vouched for.
        if (!placed && !overlaps && found.level2.status == Level2Status::Good) report.programs.push_back(std::move(found));
    }
    sortByPlace(report);
}
