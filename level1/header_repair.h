// A header a click or a dropout turned: its addresses read wrong, or cannot
// be a program at all, while the bytes after it are whole. The bytes tell
// the length: they run to where the program's cells end, the checksum last,
// and the checksum must hold there. Which address turned is told by the bits
// it differs in: the fewest, and a BASIC listing loads at 4200. Zero bytes
// after the checksum are the next leader's.
#pragma once

#include <cstddef>

#include "level1/bit_view.h"
#include "level1/program.h"

// The program `p` (read at its sync byte from `bits`) with the addresses its
// bytes bear out, when its own do not, the cells ending before bit
// `cellsEnd`; its status Good when the checksum holds there. `found` false:
// no other addresses hold (the header read right, or nothing bears one out).
struct RepairedHeader {
    bool found = false;
    Program program;
};
RepairedHeader repairHeader(const Program& p, const BitView& bits, std::size_t cellsEnd);
