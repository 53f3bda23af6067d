/*
 * Turns finished reports into the text a user reads and into an exit code. textReport drives it:
 * it writes a line for each program and each unread stretch, adds listings when asked, and closes
 * with a summary line for the file. A program's line is built up clause by clause from small
 * helpers for status, lost bits, takes and faults, so the order of the appends is the order of the
 * sentence. The helpers keep no state and only read the reports, and one set of formatters for
 * places, counts and hex numbers keeps the wording alike throughout.
 */
#include "reading/tape_report.h"

#include <cmath>
#include <cstdio>

#include "reading/level2_words.h"
#include "reading/salvage.h"
#include "tape/level1_signal.h"

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

namespace {

std::string addresses(const Program& p) { return hexText(p.start, 4) + "-" + hexText(p.end, 4); }

// The kind of program in the report's words; JSON spells BASIC in lower case.
}  // namespace

// Unknown leaves the switch and shares the final return with values outside the enum; with no
// default label, a compiler can warn when a new type has no case.
const char* typeText(ProgramType type, bool json) {
    switch (type) {
        case ProgramType::Basic: return json ? "basic" : "BASIC";
        case ProgramType::MachineCode: return "machine code";
        case ProgramType::Unknown: break;
    }
    return "unknown";
}

const char* statusKey(ProgramStatus status) {
    switch (status) {
        case ProgramStatus::Good: return "good";
        case ProgramStatus::NotAProgram: return "not a program";
        case ProgramStatus::CutShort: return "cut short";
        case ProgramStatus::BadChecksum: return "bad checksum";
        case ProgramStatus::BadListing: return "bad listing";
    }
    return "";
}

// What the line says after the program's kind and addresses.
namespace {

std::string statusText(const Program& p) {
    switch (p.status) {
        case ProgramStatus::Good: return "checksum OK";
        case ProgramStatus::NotAProgram: return "not a program (addresses " + addresses(p) + ")";
        case ProgramStatus::CutShort:
            // Without a whole header the program's length is not asked for; the count of header
            // bytes is all that is told.
            if (p.headerBytes < kHeaderBytes)
                return "cut short (" + std::to_string(p.headerBytes) + " of 4 header bytes arrived)";
            // When every program byte came but the checksum did not, the counts are equal, as in
            // "1,200 of 1,200 bytes arrived", so the missing checksum is named to explain why it
            // is still cut short.
            return "cut short (" + countText(p.memory.size()) + " of " + countText(programLength(p)) +
                   " bytes arrived" + (p.memory.size() == programLength(p) ? ", no checksum byte)" : ")");
        case ProgramStatus::BadChecksum:
            return "checksum BAD (stored " + hexText(p.checksumStored, 2) + ", sum gives " + hexText(p.checksumComputed, 2) +
                   ")";
        case ProgramStatus::BadListing:
            // breakAt is an offset into the program, so the start is added: a start of 4200 and an
            // offset of 1F print as 421F.
            return "checksum OK, listing BAD (the line at " + hexText(p.start + p.listing.breakAt, 4) +
                   " has no 0x0D)";
    }
    return "";
}

// Bytes a program whose bits were lost lacks (or has too many).
}  // namespace

// Counts from the bytes themselves where the program is cut short, else from the cells. With a
// length of 100, 90 bytes in memory and no checksum, it gives 11. The subtraction is unsigned, so
// memory must not be longer than the program.
std::size_t bytesShort(const CheckedProgram& c) {
    const Program& p = c.program;
    if (p.status == ProgramStatus::CutShort && bitsLost(c))
        return programLength(p) - p.memory.size() + (p.checksumArrived ? 0 : 1);
    // The sign is dropped here and told by lostText instead. A part of a byte counts as a whole
    // one: 8 cells give 1, 9 cells give 2.
    const long cells = c.lostCells < 0 ? -c.lostCells : c.lostCells;
    return static_cast<std::size_t>((cells + 7) / 8);
}

namespace {

// A positive lostCells means bits are missing, and anything else is worded as bits gained. The
// added 0.05 makes placeText, which rounds down to tenths, give the nearest tenth: 12.97 s becomes
// 13.02 and prints as 0:13.0.
std::string lostText(const CheckedProgram& c) {
    const std::size_t n = bytesShort(c);
    return std::string(c.lostCells > 0 ? "bits lost at " : "bits gained at ") +
           placeText(FileKind::Recording, {c.lostAt + 0.05}) + " (" + countText(n) + (n == 1 ? " byte " : " bytes ") +
           (c.lostCells > 0 ? "short)" : "over)");
}

// "take 2", "takes 1 and 3", "takes 1, 2 and 3".
std::string takesText(const std::vector<unsigned>& takes) {
    // An empty list would leave a bare "takes ", so callers test for one first.
    std::string text = takes.size() == 1 ? "take " : "takes ";
    for (std::size_t i = 0; i < takes.size(); ++i) {
        if (i > 0) text += i + 1 == takes.size() ? " and " : ", ";
        text += std::to_string(takes[i]);
    }
    return text;
}

// The index is printed as given; textReport counts from 1.
std::string programLine(const FileReport& file, std::size_t index, const CheckedProgram& c) {
    const Program& p = c.program;
    std::string line = printableName(file.name) + ": " + std::to_string(index) + " at " + placeText(file.kind, c.place);
    // Programs at other speeds end here, since the clauses below speak of addresses, checksums and
    // the converter's image.
    if (c.baud != kLevel1Baud) {
        line += "  " + level2Summary(c);
        if (!c.takes.empty()) line += (c.merged ? ", merged from " : ", from ") + takesText(c.takes);
        if (!c.method.empty()) line += ", recovered: " + c.method;
        return line + "\n";
    }
    // Addresses, type and length are printed only when all header bytes arrived and the status
    // accepts them as a program; otherwise the status clause carries what is known.
    const bool headerRead = p.headerBytes == kHeaderBytes && p.status != ProgramStatus::NotAProgram;
    if (headerRead) {
        line += "  " + std::string(typeText(p.type)) + "  " + addresses(p) + "  " + countText(programLength(p)) +
                " bytes";
        const long entry = entryAddress(p);
        // A negative entry means there is none to show, which leaves 0000 printable as an address.
        if (entry >= 0) line += "  entry " + hexText(static_cast<unsigned>(entry), 4);
        // The line count is held back for a partial listing, where it would pass for the program's
        // full count.
        if (p.type == ProgramType::Basic && p.listing.complete && p.status != ProgramStatus::CutShort)
            line += "  " + countText(p.listing.lines.size()) + (p.listing.lines.size() == 1 ? " line" : " lines");
    }
    // Lost bits take the place of the status, as they explain the bad checksum or the short length
    // that it would report.
    line += "  " + (bitsLost(c) ? lostText(c) : statusText(p));
    // Cut short, and bits lost on the way as well.
    if (!bitsLost(c) && c.lostCells > 0 && p.status == ProgramStatus::CutShort) line += ", " + lostText(c);
    if (!c.takes.empty()) line += (c.merged ? ", merged from " : ", from ") + takesText(c.takes);
    // An empty method means the doubt came from differing takes; with a method, it came from
    // differing recoveries. Doubt is tested first, so a doubtful program is never called
    // recovered.
    if (c.doubtful && c.method.empty())
        line += ", doubtful: the takes disagree here; this is what " + std::string(c.takes.size() == 1 ? "it gives" : "they give");
    else if (c.doubtful)
        line += ", doubtful: the recovery methods disagree here; this is what " + c.method + " gives";
    else if (!c.method.empty()) line += ", recovered: " + c.method;
    // A negative exactBreakAt means no break is known. Bytes count from 0, so in a program of
    // 1,200 bytes the last is 1,199 and a break at 1,200 is in the checksum.
    if (!c.method.empty() && c.exactBreakAt >= 0) {
        line += " (the converter's image breaks at " + placeText(FileKind::Recording, {c.exactBreakAt}) + ", " +
                (c.exactBreakByte >= programLength(p) ? std::string("its checksum") : "byte " + countText(c.exactBreakByte));
        if (c.exactBreakLine >= 0) line += ", line " + std::to_string(c.exactBreakLine);
        // The reason brings its own colon and semicolon, so the closing hint starts with a colon
        // only when there is no reason.
        if (!c.exactBreakWhy.empty()) line += ": " + c.exactBreakWhy + ";";
        line += c.exactBreakWhy.empty() ? ": use --extract)" : " use --extract)";
    }
    // A good program read by timed cells still needs a warning. The rate is quoted when it lies
    // outside the converter's range; within it, a rate would explain nothing, so the clock is
    // named instead.
    if (c.timed && isGood(c)) {
        const bool outside = c.bitRate < kConverterSlowest || c.bitRate > kConverterFastest;
        line += (outside ? ", runs at " + std::to_string(std::lround(c.bitRate)) + " bit/s"
                         : std::string(", read by the tape's own clock")) +
                ": the converter's image of it is wrong; use --extract";
    }
    // The hint gives the place where there is one, even though the text comes from the fault,
    // which may stand a little earlier.
    const Fault* at = breakFault(c);
    if (at) line += ", breaks at " + exactPlaceText(c.breakHint >= 0 ? c.breakHint : at->seconds) + ": " + at->text;
    else if (c.signalRead && (p.status == ProgramStatus::BadChecksum || p.status == ProgramStatus::BadListing))
        line += "; the signal shows no fault: the tape holds these bytes";
    if (!c.salvage.memory.empty()) line += "; " + salvageText(p, c.salvage);
    return line + "\n";
}


}  // namespace

std::string programText(const FileReport& file, std::size_t index, const CheckedProgram& c) {
    return programLine(file, index, c);
}

// Null means no fault is recorded, and callers must test for it.
const Fault* breakFault(const CheckedProgram& c) {
    // Where recovery read it good: the fault nearest before the first byte
    // that differs, damage before a doubt.
    if (c.breakHint >= 0)
        if (const Fault* why = faultBefore(c.faults, c.breakHint)) return why;
    // Without a usable hint, the first damage in list order wins over earlier doubts, and a doubt
    // is given only when there is no damage. The pointer is into the program's own list, so it
    // lasts only while that list is unchanged.
    for (const Fault& f : c.faults)
        if (isDamage(f.kind)) return &f;
    return c.faults.empty() ? nullptr : &c.faults.front();
}

// The digits are a least width, not a limit: 4A at four digits gives 004A, while 12345 keeps all
// five.
std::string hexText(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Gives 2 as soon as a file is unreadable, whatever came before it, 1 when something was bad, and
// 0 otherwise, also for an empty list.
int checkExitCode(const std::vector<FileReport>& files) {
    int code = 0;
    for (const FileReport& f : files) {
        if (f.unreadable) return 2;
        // A file can be bad with every program good: pulses left unread, damage or an early stop
        // are enough, and so is having no program.
        bool bad = f.programs.empty() || f.stoppedEarly || !f.unread.empty() || !f.damage.empty();
        for (const CheckedProgram& c : f.programs) bad |= !isGood(c);
        if (bad) code = 1;
    }
    return code;
}

std::string placeText(FileKind kind, const Place& place) {
    // An image has no time, so its place is a bit offset: bit 8003 is byte 1,000 bit 3.
    if (kind == FileKind::Image) return "byte " + countText(place.bit / 8) + " bit " + std::to_string(place.bit % 8);
    // Rounds down, so 754.39 s is 7543 tenths and prints as 12:34.3. Minutes run on past 59, and
    // the seconds must not be negative, as the value becomes unsigned.
    const auto tenths = static_cast<unsigned long long>(std::floor(place.seconds * 10));
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%02llu.%llu", tenths / 600, tenths / 10 % 60, tenths % 10);
    return text;
}

std::string exactPlaceText(double seconds) {
    // Rounding comes before the split into minutes and seconds, so 59.9996 s carries over to
    // 1:00.000 and never shows 60 seconds. Times below zero print as zero.
    const auto ms = static_cast<unsigned long long>(std::llround(std::max(0.0, seconds) * 1000));
    char text[48];
    std::snprintf(text, sizeof text, "%llu:%02llu.%03llu", ms / 60000, ms / 1000 % 60, ms % 1000);
    return text;
}

std::string countText(std::size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
        // before the 2 and one before the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string printableName(const std::string& name) { return hexEscaped(name, false); }

namespace {

std::string stretchLine(const FileReport& file, const PulseStretch& s) {
    std::string line = printableName(file.name) + ": pulses from " + placeText(FileKind::Recording, {s.from}) + " to " +
                       placeText(FileKind::Recording, {s.to});
    // A leader is mentioned only for pulses at Level I's rhythm; others are described by their
    // rhythm alone.
    if (s.rhythm != Rhythm::LevelOne) return line + ": " + rhythmText(s.rhythm) + "\n";
    char leader[48];
    std::snprintf(leader, sizeof leader, "%.1f", s.leaderSeconds);
    // A leader of a quarter second or less is reported as none.
    line += s.leaderSeconds > 0.25 ? std::string(" (a leader of ") + leader + " s)" : std::string(" (no leader)");
    return line + ": no program read\n";
}

}  // namespace

// An unreadable file gives no text at all, not even a summary line.
std::string textReport(const FileReport& file, bool list) {
    if (file.unreadable) return "";
    std::string out;
    std::size_t good = 0;
    // Kept across the loop, so that programs and stretches merge in one pass; both lists must be
    // in time order. Stretches at 5 and 40 s with programs at 10 and 30 s come out as 5, 10, 30,
    // 40.
    std::size_t stretch = 0;
    for (std::size_t i = 0; i < file.programs.size(); ++i) {
        const CheckedProgram& c = file.programs[i];
        // Stretches in tape order among the programs.
        for (; stretch < file.unread.size() && file.unread[stretch].from < c.place.seconds; ++stretch)
            out += stretchLine(file, file.unread[stretch]);
        out += programLine(file, i + 1, c);
        good += isGood(c);
        if (list && c.baud != kLevel1Baud)
            for (const std::string& l : level2Listing(c.level2)) out += l + "\n";
        else if (list && c.program.type == ProgramType::Basic && !c.salvage.memory.empty())
            for (const std::string& l : salvageListing(c.program, c.salvage)) out += l + "\n";
        else if (list && c.program.type == ProgramType::Basic) {
            // Adds up the bytes the printed lines cover, to compare with the program's length
            // below.
            std::size_t bytes = 0;
            for (const ListingLine& l : c.program.listing.lines) {
                out += listingLineText(l) + "\n";
                bytes += lineBytes(l);
            }
            // A listing that ends before the program does says so.
            const std::size_t length = programLength(c.program);
            // The length is trusted for this note only when the whole header arrived.
            if (bytes < length && c.program.headerBytes == kHeaderBytes)
                out += "(the listing stops here, at byte " + countText(bytes) + " of " + countText(length) + ")\n";
        }
    }
    // Stretches after the last program, or all of them when there is no program.
    for (; stretch < file.unread.size(); ++stretch) out += stretchLine(file, file.unread[stretch]);
    const std::string name = printableName(file.name) + ": ";
    if (!file.note.empty()) out += name + "note: " + file.note + "\n";
    const std::size_t unread = file.unread.size();
    std::string unreadText = unread == 0 ? "" : "; " + countText(unread) + (unread == 1 ? " stretch" : " stretches") + " unread";
    if (!file.damage.empty()) unreadText += "; " + file.damage;
    // With no program the file's problem takes the place of the counts; unread stretches and
    // damage are told either way.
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

