/*
 * Turns the reports on a list of files into one JSON document. jsonReport writes the files in
 * order and hands each program to jsonProgram, which appends one object to the same string and
 * leaves most fields to level2Json when the baud is not Level I's. The text is joined by hand: a
 * field after the first in its object brings its own leading comma, so an optional field can be
 * left out without upsetting the rest. Strings that come from the reports go through jsonString,
 * while fixed words are quoted in place.
 */
#include "check/report.h"

#include <cmath>
#include <cstdio>

#include "check/json_text.h"
#include "check/level2_json.h"
#include "reading/salvage.h"
#include "tape/level1_signal.h"

namespace {

const char* fileKindName(FileKind kind) {
    switch (kind) {
        case FileKind::Recording: return "recording";
        case FileKind::Image: return "image";
        case FileKind::Other: return "other";
        case FileKind::Missing: return "missing";
        case FileKind::Folder: return "folder";
    }
    // Reached when the value matches none of the cases above.
    return "other";
}

void jsonProgram(std::string& out, const FileReport& file, std::size_t index, const CheckedProgram& c, bool list) {
    const Program& p = c.program;
    out += "{\"index\": " + std::to_string(index);
    // A recording gives a program's place in seconds, other kinds of file as a bit position.
    if (file.kind == FileKind::Recording) {
        out += ", \"seconds\": " + secondsText(c.place.seconds);
    } else {
        out += ", \"bit\": " + std::to_string(c.place.bit);
    }
    if (c.baud != kLevel1Baud) {
        out += level2Json(c, list) + "}";
        return;
    }
    out += ", \"type\": \"" + std::string(typeText(p.type, true)) + "\"";
    // Both addresses are null unless the header has its full length, so a partly read address is
    // not reported.
    const bool header = p.headerBytes == kHeaderBytes;
    out += ", \"start\": " + (header ? std::to_string(p.start) : "null");
    out += ", \"end\": " + (header ? std::to_string(p.end) : "null");
    out += ", \"bytes\": " + std::to_string(programLength(p));
    // The bytes actually held in memory, beside the length given above.
    if (p.status == ProgramStatus::CutShort) out += ", \"arrived\": " + std::to_string(p.memory.size());
    const long entry = entryAddress(p);
    if (entry >= 0) out += ", \"entry\": " + std::to_string(entry);
    if (p.type == ProgramType::Basic) {
        out += ", \"lines\": " + std::to_string(p.listing.lines.size());
        // breakAt is an offset, given here as an address: a start of 16896 and a breakAt of 20
        // make 16916.
        if (!p.listing.complete) out += ", \"listing_break\": " + std::to_string(p.start + p.listing.breakAt);
    }
    out += ", \"checksum_stored\": " + (p.checksumArrived ? std::to_string(p.checksumStored) : "null");
    // Written only with a full header and a status other than NotAProgram; the stored sum above
    // depends on its own flag instead.
    out += ", \"checksum_computed\": " + (header && p.status != ProgramStatus::NotAProgram
                                              ? std::to_string(p.checksumComputed) : "null");
    out += ", \"status\": \"" +
           std::string(c.doubtful ? "doubtful" : c.headerRepaired ? "bad header" : bitsLost(c) ? (c.lostCells > 0 ? "bits lost" : "bits gained")
                                                              : statusKey(p.status)) + "\"";
    // The start and end above come from the program; these are the values kept from the header, so
    // a reader can compare the two.
    if (c.headerRepaired)
        out += ", \"header_reads\": {\"start\": " + std::to_string(c.headerStart) + ", \"end\": " +
               std::to_string(c.headerEnd) + "}, \"addresses_unsure\": true";
    // The count is negated where bits were gained, so its sign tells the direction.
    if (bitsLost(c)) out += ", \"bytes_short\": " + std::to_string(c.lostCells > 0 ? long(bytesShort(c)) : -long(bytesShort(c)));
    if (!c.method.empty()) {
        out += ", \"method\": ";
        jsonString(out, c.method);
        // A program with a method gets this field in place of breaks_at and the faults below,
        // which need an empty method.
        out += ", \"exact_breaks_at\": " + (c.exactBreakAt >= 0 ? secondsText(c.exactBreakAt) : std::string("null"));
    }
    if (!c.takes.empty()) {
        out += ", \"takes\": [";
        for (std::size_t i = 0; i < c.takes.size(); ++i) out += (i ? ", " : "") + std::to_string(c.takes[i]);
        out += std::string("], \"merged\": ") + (c.merged ? "true" : "false");
    }
    if (file.kind == FileKind::Recording && !isGood(c) && c.method.empty() && p.status != ProgramStatus::NotAProgram) {
        // A negative time means the place is not known and becomes null.
        const double at = breakSeconds(c);
        out += ", \"breaks_at\": " + (at >= 0 ? secondsText(at) : std::string("null"));
        out += ", \"faults\": [";
        for (std::size_t i = 0; i < c.faults.size(); ++i) {
            const Fault& f = c.faults[i];
            out += (i ? ", " : "") + std::string("{\"seconds\": ") + secondsText(f.seconds) +
                   ", \"sample\": " + std::to_string(f.frame) + ", \"kind\": \"" + faultKindName(f.kind) +
                   "\", \"text\": ";
            jsonString(out, f.text);
            out += "}";
        }
        out += "]";
        if (c.faultsOmitted) out += ", \"faults_omitted\": " + std::to_string(c.faultsOmitted);
    }
    // Keyed on the salvaged memory and not on the stretches, so a salvage with nothing unread
    // gives an empty list, while no salvage gives no field.
    if (file.kind == FileKind::Recording && !c.salvage.memory.empty()) {
        out += ", \"unread_bytes\": [";
        for (std::size_t i = 0; i < c.salvage.unread.size(); ++i)
            out += (i ? ", " : "") + std::string("{\"from\": ") + std::to_string(c.salvage.unread[i].from) +
                   ", \"to\": " + std::to_string(c.salvage.unread[i].to) + "}";
        out += "]";
    }
    if (list && p.type == ProgramType::Basic) {
        out += ", \"listing\": [";
        for (std::size_t i = 0; i < p.listing.lines.size(); ++i) {
            const ListingLine& l = p.listing.lines[i];
            out += (i ? ", " : "") + std::string("{\"number\": ") + std::to_string(l.number) + ", \"text\": ";
            jsonString(out, l.text);
            out += "}";
        }
        out += "]";
    }
    if (file.kind == FileKind::Recording) {
        // A rate of 0 or less counts as not measured and becomes null; others are rounded to a
        // whole number.
        out += ", \"bit_rate\": " + (c.bitRate > 0 ? std::to_string(std::lround(c.bitRate)) : std::string("null"));
        // The opposite of `timed`.
        out += std::string(", \"converter_reads_it\": ") + (c.timed ? "false" : "true");
        if (!c.disagreeing.empty()) {
            out += ", \"recovery_disagrees\": ";
            jsonString(out, c.disagreeing);
        }
    }
    // Closes the object opened at the top; the other baud's path closes its own before returning.
    out += ", \"baud\": " + std::to_string(kLevel1Baud) + ", \"name\": null}";
}

}  // namespace


std::string jsonReport(const std::vector<FileReport>& files, bool list) {
    std::string out = "{\"files\": [";
    for (std::size_t f = 0; f < files.size(); ++f) {
        const FileReport& file = files[f];
        out += f ? ",\n  " : "\n  ";
        out += "{\"file\": ";
        jsonString(out, file.name);
        out += ", \"kind\": \"" + std::string(fileKindName(file.kind)) + "\"";
        out += ", \"problem\": ";
        // A problem in words takes precedence; stopping early supplies words only when there are
        // none, and null needs both to be absent.
        if (file.problem.empty() && !file.stoppedEarly) {
            out += "null";
        } else {
            jsonString(out, file.problem.empty() ? "not read past the " + std::to_string(file.programs.size()) +
                                                       "th block" : file.problem);
        }
        out += ", \"note\": ";
        if (file.note.empty()) out += "null";
        else jsonString(out, file.note);
        if (!file.takes.empty()) {
            out += ", \"takes\": [";
            for (std::size_t i = 0; i < file.takes.size(); ++i) {
                if (i) out += ", ";
                jsonString(out, file.takes[i]);
            }
            out += "]";
        }
        // A recording that could not be read has no format, damage or unread stretches to give, so
        // these fields are left out.
        if (file.kind == FileKind::Recording && !file.unreadable) {
            const SoundFormat& sf = file.format;
            out += ", \"format\": {\"container\": ";
            jsonString(out, sf.container);
            out += ", \"sample\": \"" + std::string(sf.kind == SampleKind::Integer ? "integer" : sf.kind == SampleKind::Float ? "float" : "coded") +
                   "\", \"bits\": " + (sf.bits ? std::to_string(sf.bits) : std::string("null")) +
                   ", \"rate\": " + std::to_string(sf.rate) + ", \"channels\": " + std::to_string(sf.channels) + "}";
            out += ", \"damage\": ";
            if (file.damage.empty()) out += "null";
            else jsonString(out, file.damage);
            out += ", \"unread\": [";
            for (std::size_t i = 0; i < file.unread.size(); ++i) {
                const PulseStretch& u = file.unread[i];
                out += (i ? ", " : "") + std::string("{\"from\": ") + secondsText(u.from) + ", \"to\": " +
                       secondsText(u.to) + ", \"leader_seconds\": " + secondsText(u.leaderSeconds) + ", \"baud\": " +
                       (u.rhythm == Rhythm::LevelOne ? "250" : u.rhythm == Rhythm::Double ? "500" : "125") +
                       ", \"sync_at\": " + (u.syncSeconds >= 0 ? secondsText(u.syncSeconds) : std::string("null")) + "}";
            }
            out += "]";
        }
        out += ", \"programs\": [";
        for (std::size_t i = 0; i < file.programs.size(); ++i) {
            out += i ? ",\n    " : "\n    ";
            // The index counts from 1.
            jsonProgram(out, file, i + 1, file.programs[i], list);
        }
        out += "]}";
    }
    // An empty list closes on the same line, giving {"files": []}; otherwise the bracket goes on a
    // line of its own.
    out += files.empty() ? "]}\n" : "\n]}\n";
    return out;
}
