// The words of a Level II or Model III program: its kind, status, addresses
// and listing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "level2/program.h"

// What --list prints, and NAME-N.bas or NAME-N.asm hold: the lines as LIST
// or the editor shows them. Empty for SYSTEM and data.
std::vector<std::string> level2Listing(const Level2Program& p);

// A kind in words ("BASIC"; in JSON "basic"), a status's key ("bad listing").
const char* level2TypeText(Level2Type t, bool json);
const char* level2StatusKey(Level2Status s);

// Bytes a Level II program occupies from its load address (BASIC), or its
// blocks' lowest address to their highest end (SYSTEM).
std::string level2Addresses(const Level2Program& p);
// Of BASIC, the bytes it takes in memory.
std::size_t level2MemoryBytes(const Level2Program& p);
// Its status in words: "lines consistent (no checksum on tape)", "checksum BAD in block 2 at 5200".
std::string level2StatusText(const Level2Program& p);
