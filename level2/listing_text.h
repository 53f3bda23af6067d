// A Level II BASIC listing as text, back into the bytes of a tape: lines
// as LIST prints them (and `tapewren-check --list` does), the line number,
// one blank, then the text, tokenized as the ROM's tokenizer stores it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Level2ListingText {
    std::vector<std::uint8_t> bytes;  // the marks, the name, the lines linked at the load address, the end
    std::string error;                // "line 12: ..."; empty when it reads
};

// Lines sorted by number; a repeated number keeps its last line, a number
// alone deletes its line, as on the machine. Blank lines, a byte-order mark
// and CR LF line ends are taken. The program is linked at `loadAt` and must
// end below 0x10000.
Level2ListingText readLevel2ListingText(const std::string& text, char name, std::uint16_t loadAt);
