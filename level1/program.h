// Level I programs on a tape. After the leader and the sync byte 0xA5: the
// start address and the end address (the address after the last byte), two
// bytes each, high byte first; the memory from the start address up; one
// checksum byte that makes the sum of the memory bytes and itself 0 modulo 256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "level1/bit_view.h"
#include "level1/listing.h"

// Where a BASIC program loads.
constexpr std::uint16_t kBasicStart = 0x4200;
// A machine-code block loaded here conventionally begins with its entry
// address, low byte first.
constexpr std::uint16_t kEntryVectorStart = 0x41FE;
// The memory a Level I machine can load into: video memory from 0x3C00,
// then RAM up to 16 KiB (0x7FFF).
constexpr std::uint16_t kLowestLoad = 0x3C00;
constexpr std::uint32_t kMemoryTop = 0x8000;
// Zero bits a leader must end with before its sync byte counts.
constexpr std::size_t kLeaderBits = 32;
// Bytes after the sync byte before the memory: start and end addresses.
constexpr std::size_t kHeaderBytes = 4;

enum class ProgramType { Basic, MachineCode, Unknown };

// Problems first found first: a header that cannot be a program, then one
// cut short, then the checksum, then a BASIC listing that breaks.
enum class ProgramStatus { Good, NotAProgram, CutShort, BadChecksum, BadListing };

struct Program {
    std::size_t syncBit = 0;  // the sync byte's first bit in the stream
    std::size_t endBit = 0;   // just past the last bit this program takes
    ProgramType type = ProgramType::Unknown;
    ProgramStatus status = ProgramStatus::NotAProgram;
    std::size_t headerBytes = 0;  // of the 4 that arrived
    std::uint16_t start = 0;
    std::uint16_t end = 0;
    std::vector<std::uint8_t> memory;  // the memory bytes that arrived
    bool checksumArrived = false;
    std::uint8_t checksumStored = 0;
    std::uint8_t checksumComputed = 0;  // the byte that would make the sum 0
    Listing listing;                    // BASIC programs only
};

// Memory bytes the header announces.
inline std::size_t programLength(const Program& p) { return p.end > p.start ? p.end - p.start : 0; }

// Whether a header's addresses can be a Level I program.
bool addressesFit(std::uint16_t start, std::uint16_t end);

// The entry address of a block loaded at kEntryVectorStart, or -1.
long entryAddress(const Program& p);

// Reads and checks the program whose sync byte starts at bit `syncBit`.
Program readProgram(const BitView& bits, std::size_t syncBit);

// The checks of a program whose addresses fit, on its memory and stored
// checksum as they stand: the checksum they need, the listing, the status.
void checkProgram(Program& p);

// A side holds a few dozen programs at most; past this many blocks a stream
// is not read further, so that no input can make the hunt slow.
constexpr std::size_t kMostPrograms = 1024;

struct ProgramHunt {
    std::vector<Program> programs;
    bool stoppedEarly = false;  // kMostPrograms found and the stream not read to its end
};

// Every program in the stream: a sync byte at any bit offset after at least
// kLeaderBits zero bits (in a CAS image, `fromImageStart`, zero bits back to
// its very start count too). The hunt goes on past a good program's checksum,
// and right after the sync byte of one with any problem, so that a false or
// damaged header hides nothing behind it.
ProgramHunt findPrograms(const BitView& bits, bool fromImageStart);

// Where a loader locks on: the first place where eight bits read 0xA5,
// whatever precedes them; count when there is none.
std::size_t firstSyncPattern(const BitView& bits);

// Leader bytes of an extracted image: what the machine's own writer puts down.
constexpr std::size_t kImageLeaderBytes = 255;

// The program as it goes on tape: `leaderBytes` zero bytes of leader, the
// sync byte, then the header, memory and checksum bytes that arrived.
std::vector<std::uint8_t> programTape(const Program& p, std::size_t leaderBytes);

// The program as its own CAS image: programTape with kImageLeaderBytes.
std::vector<std::uint8_t> programImage(const Program& p);

// A program of `memory` loaded at `start` (the caller sees that it fits),
// with the checksum that makes it whole, checked as one read from tape.
Program loadedProgram(std::uint16_t start, const std::vector<std::uint8_t>& memory);
