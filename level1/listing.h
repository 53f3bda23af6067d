// A Level I BASIC program in memory: lines of a two-byte line number (low
// byte first), the text as typed (keywords and abbreviations such as "P."
// stay text), and 0x0D.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Ends every line of a program.
constexpr std::uint8_t kLineEnd = 0x0D;

struct ListingLine {
    std::uint16_t number;
    std::string text;  // as stored, without its 0x0D
};

struct Listing {
    std::vector<ListingLine> lines;  // the lines that end in 0x0D
    bool complete = true;            // false: a line has no 0x0D
    std::size_t breakAt = 0;         // where that line starts in the program's memory
};

Listing parseListing(const std::uint8_t* memory, std::size_t size);

// Text for the terminal: control bytes (and with `highBytes`, bytes from
// 0x80 up) as \xHH, so that no byte from a file reaches it as a command.
std::string hexEscaped(const std::string& text, bool highBytes);

// Memory bytes a line takes: its number, its text and its 0x0D.
inline std::size_t lineBytes(const ListingLine& line) { return 2 + line.text.size() + 1; }

// The number of the line that holds memory byte `byte`, or -1.
long lineHolding(const Listing& listing, std::size_t byte);

// A listing line for the terminal: "NUMBER TEXT", the number in decimal and
// the text as stored, but control bytes and bytes from 0x80 up as \xHH so
// that no byte from a tape reaches the terminal as a command.
std::string listingLineText(const ListingLine& line);

// Whether a complete listing also looks typed: line numbers from 1 up,
// strictly ascending (Level I keeps lines in order), and text of printable
// ASCII only. A decoding that merely passed the checksum seldom passes this.
bool looksTyped(const Listing& listing);
