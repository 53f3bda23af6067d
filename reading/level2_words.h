// The words of a Level II or Model III program, beside Level I's.
#pragma once

#include <string>
#include <vector>

#include "reading/tape_report.h"

// After "N at PLACE": "500 baud  BASIC "A"  42E9-4F10  3,111 bytes  84 lines  lines consistent (no checksum on tape)".
std::string level2Summary(const CheckedProgram& c);

// What --list prints, and NAME-N.bas or NAME-N.asm hold: the lines as LIST
// or the editor shows them. Empty for SYSTEM and data.
std::vector<std::string> level2Listing(const Level2Program& p);

// A kind in words ("BASIC"; in JSON "basic"), a status's key ("bad listing").
const char* level2TypeText(Level2Type t, bool json);
const char* level2StatusKey(Level2Status s);

// Bytes a Level II program occupies from its load address (BASIC), or its
// blocks' lowest address to their highest end (SYSTEM).
std::string level2Addresses(const Level2Program& p);
