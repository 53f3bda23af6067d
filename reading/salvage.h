// Every readable byte of a program that stays bad: its cells laid on the
// clock the tape keeps, so that the bytes after a gap keep their places and
// the cells the gap took are bits unread at known places. A byte is given
// back only where none of its cells is unread, next to a gap, or under damage
// or a doubt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reading/tape_report.h"
#include "tape/bit_track.h"

// Marks a listing line that touches an unread byte, before its best guess.
constexpr const char* kUnreadMark = "?? unread: ";
// Ends a listing whose last bytes no cell gave, before where they lie.
constexpr const char* kListingStops = "?? the listing stops here: ";

// The salvage of a bad program of a recording, from the track it was read
// from and every fault found in it (damage and doubt alike mark the cells
// under them, a cell either side); none (empty memory) when its header is
// in doubt (under a fault, and not read again with the addresses its bytes
// bear out) or nothing marks where it went wrong.
Salvage salvageProgram(const CheckedProgram& c, const BitTrack& track, std::uint32_t rate, const std::vector<Fault>& faults);

// Whether memory byte `k` (its checksum at the program's length) is unread.
bool unreadByte(const Salvage& s, std::size_t k);

// The lines of the salvaged memory, each that touches an unread byte marked:
// "230 ?? unread: PRINT "TOTAL";T". The parse takes up again after a line
// whose end was lost; it stops where the bytes read end, and says so:
// "?? the listing stops here: bytes 504-1,970 unread".
std::vector<std::string> salvageListing(const Program& p, const Salvage& s);

// "bytes 412-421 unread (lines 230-240)", for each run of unread bytes.
std::string salvageText(const Program& p, const Salvage& s);
