#include "reading/report_text.h"

#include <cmath>
#include <cstdio>

#include "level1/listing.h"
#include "level2/words.h"
#include "reading/salvage.h"
#include "tape/level1_signal.h"

namespace {

// After "N at PLACE": "500 baud  BASIC "A"  42E9-4F10  3,111 bytes  84 lines  lines consistent (no checksum on tape)".
std::string level2Summary(const CheckedProgram& c) {
    const Level2Program& p = c.level2;
    std::string line = std::to_string(c.baud) + " baud  " + level2TypeText(p.type, false);
    if (p.type != Level2Type::Data) line += " \"" + hexEscaped(p.name, true) + "\"";
    const bool whole = p.status != Level2Status::CutShort;
    if (p.type == Level2Type::Basic && whole && p.status == Level2Status::Good)
        line += "  " + level2Addresses(p) + "  " + countText(level2MemoryBytes(p)) + " bytes  " + countText(p.lines.size()) +
                (p.lines.size() == 1 ? " line" : " lines");
    // One block read is enough for the addresses and the count, so a SYSTEM program that was cut
    // short still gives them, unlike BASIC and EDTASM below and above.
    if (p.type == Level2Type::System && !p.blocks.empty()) {
        line += "  " + level2Addresses(p) + "  " + countText(p.blocks.size()) + (p.blocks.size() == 1 ? " block" : " blocks");
        if (p.entry >= 0) line += "  entry " + hexText(static_cast<unsigned>(p.entry), 4);
    }
    if (p.type == Level2Type::Edtasm && whole)
        line += "  " + countText(p.source.size()) + (p.source.size() == 1 ? " line" : " lines");
    if (p.type == Level2Type::Data) line += "  " + countText(c.level2Bytes.size()) + " bytes";
    // Where the pulses go on past the last byte, this takes the place of the status text.
    if (c.level2PulsesGoOn)
        line += "  bits lost (the bytes stop at byte " + countText(p.breakAt) + ", where the pulses go on)";
    else
        line += "  " + level2StatusText(p);
    if (c.level2BreakAt >= 0) line += ", breaks at " + exactPlaceText(c.level2BreakAt);
    // Takes back part of a Good status; a program with any other status has its trouble named
    // already.
    if (c.cellsInDoubt > 0 && p.type != Level2Type::System && p.status == Level2Status::Good)
        line += ", but the signal leaves " + countText(c.cellsInDoubt) + (c.cellsInDoubt == 1 ? " cell" : " cells") +
                " in doubt, the first at " + exactPlaceText(c.firstDoubt) + ": not vouched for";
    return line;
}

}  // namespace

namespace {

std::string addresses(const Program& p) { return hexText(p.start, 4) + "-" + hexText(p.end, 4); }

// The kind of program in the report's words; JSON spells BASIC in lower case.
}  // namespace

namespace {

std::string statusText(const Program& p) {
    switch (p.status) {
        case ProgramStatus::Good: return "checksum OK";
        case ProgramStatus::NotAProgram: return "not a program (addresses " + addresses(p) + ")";
        case ProgramStatus::CutShort:
            // The program's length comes from the header's addresses, so until all four bytes are
            // in, only the header's own count can be given.
            if (p.headerBytes < kHeaderBytes)
                return "cut short (" + std::to_string(p.headerBytes) + " of 4 header bytes arrived)";
            // The memory can be complete and the program still cut short: with 256 of 256 bytes
            // in, it is the checksum byte that never came.
            return "cut short (" + countText(p.memory.size()) + " of " + countText(programLength(p)) +
                   " bytes arrived" + (p.memory.size() == programLength(p) ? ", no checksum byte)" : ")");
        case ProgramStatus::BadChecksum:
            return "checksum BAD (stored " + hexText(p.checksumStored, 2) + ", sum gives " + hexText(p.checksumComputed, 2) +
                   ")";
        // breakAt counts from the program's first byte, so the start is added to get a memory
        // address: start 4200 and breakAt 1F, both hex, give 421F.
        case ProgramStatus::BadListing:
            return "checksum OK, listing BAD (the line at " + hexText(p.start + p.listing.breakAt, 4) +
                   " has no 0x0D)";
    }
    return "";
}

// Bytes a program whose bits were lost lacks (or has too many).
}  // namespace

namespace {

// The sign of lostCells picks the wording: above zero the program is short, otherwise it is over.
// Call it only when cells were lost or gained, since zero would read as gained.
std::string lostText(const CheckedProgram& c) {
    const std::size_t n = bytesShort(c);
    return std::string(c.lostCells > 0 ? "bits lost at " : "bits gained at ") +
           placeText(FileKind::Recording, {c.lostAt + 0.05}) + " (" + countText(n) + (n == 1 ? " byte " : " bytes ") +
           (c.lostCells > 0 ? "short)" : "over)");
}

// "take 2", "takes 1 and 3", "takes 1, 2 and 3".
std::string takesText(const std::vector<unsigned>& takes) {
    // An empty list would leave the bare word with no number, so programLine tests for that before
    // it calls.
    std::string text = takes.size() == 1 ? "take " : "takes ";
    for (std::size_t i = 0; i < takes.size(); ++i) {
        if (i > 0) text += i + 1 == takes.size() ? " and " : ", ";
        text += std::to_string(takes[i]);
    }
    return text;
}

std::string programLine(const FileReport& file, std::size_t index, const CheckedProgram& c) {
    const Program& p = c.program;
    std::string line = printableName(file.name) + ": " + std::to_string(index) + " at " + placeText(file.kind, c.place);
    // Level II programs leave here, so none of the clauses further down, on doubt, the converter's
    // image, faults or salvage, appear for them.
    if (c.baud != kLevel1Baud) {
        line += "  " + level2Summary(c);
        if (!c.takes.empty()) line += (c.merged ? ", merged from " : ", from ") + takesText(c.takes);
        if (!c.method.empty()) line += ", recovered: " + c.method;
        return line + "\n";
    }
    // Addresses that give no program are left out here because statusText names them itself.
    const bool headerRead = p.headerBytes == kHeaderBytes && p.status != ProgramStatus::NotAProgram;
    if (headerRead) {
        line += "  " + std::string(typeText(p.type)) + "  " + addresses(p) + "  " + countText(programLength(p)) +
                " bytes";
        const long entry = entryAddress(p);
        if (entry >= 0) line += "  entry " + hexText(static_cast<unsigned>(entry), 4);
        if (p.type == ProgramType::Basic && p.listing.complete && p.status != ProgramStatus::CutShort)
            line += "  " + countText(p.listing.lines.size()) + (p.listing.lines.size() == 1 ? " line" : " lines");
    }
    // The addresses printed above are those the checksum bears out; headerStart and headerEnd are
    // what the header itself reads. This text ends in a comma so that the status can follow it
    // directly.
    if (c.headerRepaired)
        line += "  header BAD (it reads " + hexText(c.headerStart, 4) + "-" + hexText(c.headerEnd, 4) +
                "; the checksum holds where the bytes end): addresses unsure, ";
    else line += "  ";
    line += bitsLost(c) ? lostText(c) : statusText(p);
    // Cut short, and bits lost on the way as well.
    if (!bitsLost(c) && c.lostCells > 0 && p.status == ProgramStatus::CutShort) line += ", " + lostText(c);
    if (!c.takes.empty()) line += (c.merged ? ", merged from " : ", from ") + takesText(c.takes);
    // An empty method means that takes were compared, a named one that recovery methods were. A
    // doubtful program must not reach the last branch, which calls it recovered.
    if (c.doubtful && c.method.empty())
        line += ", doubtful: the takes disagree here; this is what " + std::string(c.takes.size() == 1 ? "it gives" : "they give");
    else if (c.doubtful)
        line += ", doubtful: the recovery methods disagree here; this is what " + c.method + " gives";
    else if (!c.method.empty()) line += ", recovered: " + c.method;
    if (!c.disagreeing.empty()) line += "; recovery (" + c.disagreeing + ") reads other bytes here";
    // The bracket closes in one of two ways: with a reason, "byte 412: reason; use --extract)",
    // without one, "byte 412: use --extract)". Bytes count from 0, so in a program of 500 bytes a
    // break at byte 500 lies in the checksum.
    if (!c.method.empty() && c.exactBreakAt >= 0) {
        line += " (the converter's image breaks at " + placeText(FileKind::Recording, {c.exactBreakAt}) + ", " +
                (c.exactBreakByte >= programLength(p) ? std::string("its checksum") : "byte " + countText(c.exactBreakByte));
        if (c.exactBreakLine >= 0) line += ", line " + std::to_string(c.exactBreakLine);
        if (!c.exactBreakWhy.empty()) line += ": " + c.exactBreakWhy + ";";
        line += c.exactBreakWhy.empty() ? ": use --extract)" : " use --extract)";
    }
    if (!c.method.empty() && c.exactBreakAt < 0 && !c.exactMissingWhy.empty())
        line += " (the converter's image holds nothing of it: " + c.exactMissingWhy + "; use --extract)";
    // A good program can still come out wrong in the converter. A bit rate outside the converter's
    // range is given as the cause; within the range, the tape's own clock is.
    if (c.timed && isGood(c)) {
        const bool outside = c.bitRate < kConverterSlowest || c.bitRate > kConverterFastest;
        line += (outside ? ", runs at " + std::to_string(std::lround(c.bitRate)) + " bit/s"
                         : std::string(", read by the tape's own clock")) +
                ": the converter's image of it is wrong; use --extract";
    }
    // The best evidence goes first: a fault found in the signal, then a hint of the place with no
    // fault to show. Only a bad checksum or listing whose signal was read is put down to the tape
    // itself.
    const Fault* at = breakFault(c);
    if (at) line += ", breaks at " + exactPlaceText(breakSeconds(c)) + ": " + at->text;
    else if (c.breakHint >= 0 && !isGood(c)) line += ", breaks at " + exactPlaceText(c.breakHint) + ", where the signal shows no fault";
    else if (c.signalRead && (p.status == ProgramStatus::BadChecksum || p.status == ProgramStatus::BadListing))
        line += "; the signal shows no fault: the tape holds these bytes";
    // A salvage may hold memory and yet no unread runs, when the header was repaired; then there
    // is nothing to name.
    if (!c.salvage.unread.empty()) line += "; " + salvageText(p, c.salvage);
    return line + "\n";
}


}  // namespace

std::string programText(const FileReport& file, std::size_t index, const CheckedProgram& c) {
    return programLine(file, index, c);
}


namespace {

std::string stretchLine(const FileReport& file, const PulseStretch& s) {
    std::string line = printableName(file.name) + ": pulses from " + placeText(FileKind::Recording, {s.from}) + " to " +
                       placeText(FileKind::Recording, {s.to});
    // rhythmText is empty for LevelOne, so that rhythm has to go on to the wording below.
    if (s.rhythm != Rhythm::LevelOne) return line + ": " + rhythmText(s.rhythm) + "\n";
    char leader[48];
    std::snprintf(leader, sizeof leader, "%.1f", s.leaderSeconds);
    line += s.leaderSeconds > 0.25 ? std::string(" (a leader of ") + leader + " s)" : std::string(" (no leader)");
    // A negative syncSeconds stands for no sync byte found. Where one was, findStretchSyncs sets
    // header only if the 32 bits of the addresses follow it.
    if (s.syncSeconds < 0) return line + ": no program read\n";
    // A leader and a sync byte, and nothing after them that reads.
    line += ": no program read; the reading stops after a sync byte at " + exactPlaceText(s.syncSeconds);
    if (s.header) line += ", whose header gives no program (" + hexText(s.start, 4) + "-" + hexText(s.end, 4) + ")";
    return line + "\n";
}

}  // namespace

std::string textReport(const FileReport& file, bool list) {
    if (file.unreadable) return "";
    std::string out;
    std::size_t good = 0;
    // Shared by the loop among the programs and the one after them. It only moves forward, so no
    // stretch is written twice, and it relies on the stretches being sorted by start.
    std::size_t stretch = 0;
    for (std::size_t i = 0; i < file.programs.size(); ++i) {
        const CheckedProgram& c = file.programs[i];
        // Stretches in tape order among the programs.
        for (; stretch < file.unread.size() && file.unread[stretch].from < c.place.seconds; ++stretch)
            out += stretchLine(file, file.unread[stretch]);
        out += programLine(file, i + 1, c);
        good += isGood(c);
        // The rate is tested first because a Level II program's lines come from c.level2, not
        // c.program. A salvaged listing comes before the plain one, as it marks the lines with
        // unread bytes.
        if (list && c.baud != kLevel1Baud)
            for (const std::string& l : level2Listing(c.level2)) out += l + "\n";
        else if (list && c.program.type == ProgramType::Basic && !c.salvage.memory.empty())
            for (const std::string& l : salvageListing(c.program, c.salvage)) out += l + "\n";
        else if (list && c.program.type == ProgramType::Basic) {
            std::size_t bytes = 0;
            for (const ListingLine& l : c.program.listing.lines) {
                out += listingLineText(l) + "\n";
                bytes += lineBytes(l);
            }
            // A listing that ends before the program does says so.
            const std::size_t length = programLength(c.program);
            // With lines that add up to 520 bytes in a program of 600, the note says byte 520 of
            // 600. Without a whole header there is no length to compare with.
            if (bytes < length && c.program.headerBytes == kHeaderBytes)
                out += "(the listing stops here, at byte " + countText(bytes) + " of " + countText(length) + ")\n";
        }
    }
    // Stretches after the last program, or all of them when the file has no program.
    for (; stretch < file.unread.size(); ++stretch) out += stretchLine(file, file.unread[stretch]);
    const std::string name = printableName(file.name) + ": ";
    if (!file.note.empty()) out += name + "note: " + file.note + "\n";
    const std::size_t unread = file.unread.size();
    // Starts with its own semicolon, or stays empty, so it can close either form of the file's
    // last line.
    std::string unreadText = unread == 0 ? "" : "; " + countText(unread) + (unread == 1 ? " stretch" : " stretches") + " unread";
    if (!file.damage.empty()) unreadText += "; " + file.damage;
    if (file.programs.empty()) {
        out += name + "no program: " + file.problem + unreadText + "\n";
    } else {
        const std::size_t n = file.programs.size();
        out += name + countText(n) + (n == 1 ? " program, " : " programs, ") + countText(good) + " good";
        if (file.stoppedEarly) out += "; not read past the " + countText(n) + "th block";
        out += unreadText + "\n";
    }
    return out;
}
