/*
 * Works out what a report says of checked programs: the bytes one lacks, where it breaks, and the
 * exit code for all files. The break time falls back on the break fault. Good means isGood
 * throughout, so a doubtful program counts as bad whatever its status.
 */
#include "reading/tape_report.h"

#include <cmath>
#include <cstdio>

#include "tape/level1_signal.h"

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


std::size_t bytesShort(const CheckedProgram& c) {
    const Program& p = c.program;
    // Bytes missing from memory, plus one for a checksum that did not arrive: length 100 with 90
    // held and no checksum gives 11.
    if (p.status == ProgramStatus::CutShort && bitsLost(c))
        return programLength(p) - p.memory.size() + (p.checksumArrived ? 0 : 1);
    // Lost and gained cells count alike, rounded up to whole bytes: 9 or -9 gives 2.
    const long cells = c.lostCells < 0 ? -c.lostCells : c.lostCells;
    return static_cast<std::size_t>((cells + 7) / 8);
}


const Fault* breakFault(const CheckedProgram& c) {
    // Where recovery read it good: the fault nearest before the first byte
    // that differs, damage before a doubt.
    if (c.breakHint >= 0) return faultBefore(c.faults, c.breakHint);
    // Faults stand in tape order, so the first match is the earliest.
    for (const Fault& f : c.faults)
        if (isDamage(f.kind)) return &f;
    return c.faults.empty() ? nullptr : &c.faults.front();
}


double breakSeconds(const CheckedProgram& c) {
    if (isGood(c)) return -1;
    if (c.breakHint >= 0) return c.breakHint;
    const Fault* at = breakFault(c);
    return at ? at->seconds : -1;
}

int checkExitCode(const std::vector<FileReport>& files) {
    int code = 0;
    for (const FileReport& f : files) {
        // Returns at once, so 2 outranks a 1 set by an earlier file.
        if (f.unreadable) return 2;
        bool bad = f.programs.empty() || f.stoppedEarly || !f.unread.empty() || !f.damage.empty();
        for (const CheckedProgram& c : f.programs) bad |= !isGood(c);
        if (bad) code = 1;
    }
    return code;
}

