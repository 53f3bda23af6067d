// What was found in each file read: its programs, their places and
// problems, the pulses no program accounts for; and the report in words.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "reading/faults.h"
#include "reading/words.h"
#include "reading/stretches.h"
#include "level1/program.h"
#include "level2/program.h"
#include "wav/sound_file.h"

// What a bad program's cells give back: its memory and checksum at full
// length, the best guess where unread, and the runs of bytes unread, from
// the start address, the end excluded (the checksum at the program's length).
struct UnreadRun {
    std::size_t from, to;
};
struct Salvage {
    std::vector<std::uint8_t> memory;  // length + 1 bytes: the checksum last; empty: none
    std::vector<UnreadRun> unread;
};

// Level I's speed, as the report names it.
constexpr unsigned kLevel1Baud = 250;

struct CheckedProgram {
    Program program;
    Place place;           // of the sync byte's first cell or bit
    std::string method = {};  // the recovery method that gave it; empty: the exact decoding
    bool doubtful = false;  // recovery methods gave different good programs here
    Span span = {-1, -1};  // of a recording: from its leader's start to its last cell's end
    // A bad program of a recording: where its decoding is in doubt, in tape
    // order (the first kMostFaults), and the cells the walk lost in it.
    std::vector<Fault> faults = {};
    std::size_t faultsOmitted = 0;
    long lostCells = 0;
    double lostAt = -1;
    bool signalRead = false;  // its samples were read again for the faults
    // Of takes of one side: the takes (1 for the first) it came from, and
    // whether it was merged byte by byte from them.
    std::vector<unsigned> takes = {};
    bool merged = false;
    // Of a recording: its bit rate, measured on its leader; and whether it
    // was read with cells timed by the tape's own clock, where the
    // converter's fixed windows read it wrong.
    double bitRate = 0;
    bool timed = false;
    Salvage salvage = {};  // of a bad program of a recording
    // The tape's speed; above Level I's, the program is a Level II or
    // Model III one, in `level2` (`program` then holds its place and status).
    unsigned baud = kLevel1Baud;
    Level2Program level2 = {};
    std::vector<std::uint8_t> level2Bytes = {};  // after its sync byte, those the program takes
    // Its cells the signal leaves in doubt, and where the first lies: a
    // program with no checksum on tape is vouched for only without any.
    std::size_t cellsInDoubt = 0;
    double firstDoubt = -1;
    double level2BreakAt = -1;  // of a recording: where a bad Level II program's bytes go wrong
    // Of a recovered program: where the converter's image of it goes wrong,
    // the first memory byte there that differs (the length: its checksum),
    // and the BASIC line that holds it (-1: none).
    double exactBreakAt = -1;
    std::size_t exactBreakByte = 0;
    long exactBreakLine = -1;
    std::size_t exactBreakBit = 0;  // that place in the exact decoding's bits
    Program exactProgram = {};      // the exact decoding's bad program there
    // Of a bad program that recovery read good: where the two first differ,
    // which is where it breaks (-1: recovery did not read it).
    double breakHint = -1;
    std::string exactBreakWhy = {};  // the fault nearest before that place
    std::string exactMissingWhy = {};  // of one the exact decoding read nothing of: why
    std::string disagreeing = {};  // of a good program: a recovery method that reads other bytes here
    bool level2PulsesGoOn = false;  // cut short where the tape's pulses go on: bits were lost
    // Of a program whose header its bytes do not bear out: the addresses
    // the header reads (`program` holds those the bytes give, unsure).
    bool headerRepaired = false;
    std::uint16_t headerStart = 0, headerEnd = 0;
};

// Faults listed for one program at most; a hissing tape has a doubt in
// every other cell.
constexpr std::size_t kMostFaults = 64;

// Whether bits were lost (or gained) inside a program whose pulses went on:
// what made it bad, more than its checksum.
// A program cut short counts so only when the cells lost make up for the
// bytes that did not arrive: the rest of it came after the damage.
inline bool bitsLost(const CheckedProgram& c) {
    const Program& p = c.program;
    if (c.lostCells == 0 || p.status == ProgramStatus::Good || p.status == ProgramStatus::NotAProgram) return false;
    if (p.status != ProgramStatus::CutShort) return true;
    const long lostBytes = (c.lostCells + 7) / 8;
    const long missing = static_cast<long>(programLength(p) - p.memory.size()) + (p.checksumArrived ? 0 : 1);
    return p.headerBytes == kHeaderBytes && missing <= lostBytes + 1;
}

// Where a bad program of a recording breaks: its first fault that is damage,
// else its first doubt; null when it has none. Where recovery read it good,
// the fault that says why it breaks there, or null.
const Fault* breakFault(const CheckedProgram& c);
// Where it breaks, in seconds: where recovery's bytes first differ, else at
// its break fault; -1 when neither is known.
double breakSeconds(const CheckedProgram& c);

// Whether a program counts as good: its own checks, and no doubt about it.
inline bool isGood(const CheckedProgram& c) {
    return c.program.status == ProgramStatus::Good && !c.doubtful && !c.headerRepaired;
}

struct FileReport {
    std::string name;  // as given
    FileKind kind = FileKind::Image;
    bool unreadable = false;  // refused or not read: `problem` says why
    std::string problem;      // why the file holds no program, or is unreadable
    std::string note;         // something else worth knowing, or empty
    std::vector<CheckedProgram> programs;
    std::vector<PulseStretch> unread;  // of a recording: pulses no program accounts for
    bool stoppedEarly = false;
    // Of a recording read: how it holds its samples, and whether the sound
    // library read it (as its 16-bit WAV) rather than the converter's reader.
    SoundFormat format = {};
    bool converted = false;
    std::string damage = {};  // what broke the file's data off, or cut its reading short
    std::vector<std::string> takes = {};  // the files of a side read as takes of it
};

// 0 when every file holds programs and all are good; 1 when a program has a
// problem, a file holds none or its data is damaged; 2 when a file could not
// be read.
int checkExitCode(const std::vector<FileReport>& files);


// Words shared by the report and JSON: a program's kind ("BASIC"; in JSON
// "basic"), its status key ("bad checksum"), the bytes short of a program
// that lost bits.
const char* typeText(ProgramType type, bool json = false);
const char* statusKey(ProgramStatus status);
std::size_t bytesShort(const CheckedProgram& c);
