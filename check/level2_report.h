// The words and JSON of a Level II or Model III program, beside Level I's.
#pragma once

#include <string>
#include <vector>

#include "check/report.h"

// After "N at PLACE": "500 baud  BASIC "A"  42E9-4F10  3,111 bytes  84 lines  lines consistent (no checksum on tape)".
std::string level2Summary(const CheckedProgram& c);

// The JSON fields after "index" and "seconds": baud, type, name, addresses, status, and so on.
std::string level2Json(const CheckedProgram& c, bool list);

// What --list prints, and NAME-N.bas or NAME-N.asm hold: the lines as LIST
// or the editor shows them. Empty for SYSTEM and data.
std::vector<std::string> level2Listing(const Level2Program& p);

// Bytes a Level II program occupies from its load address (BASIC), or its
// blocks' lowest address to their highest end (SYSTEM).
std::string level2Addresses(const Level2Program& p);
