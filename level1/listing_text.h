// A BASIC listing as text, back into a Level I program's memory: lines as
// `tapewren-check --list` prints them and Level I's LIST shows them, the
// line number, one blank, then the text as Level I holds it. Control bytes
// and bytes from 0x80 up, which the listing prints as \xHH, are read back
// as the bytes they were, so that a listing printed and read again is the
// program it came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The highest line number Level I takes.
constexpr unsigned kMostLineNumber = 32767;

// One line of a listing's text that is not blank: its place in the file
// (from 1), its line number's digits and value (any past kMostTyped reads as
// kMostTyped + 1), whether the number stands alone, and where its text
// starts in the line, after the one blank after the number.
constexpr unsigned long kMostTyped = 999999;
struct TypedLine {
    std::size_t place;
    std::string line;  // without its line end
    std::string digits;
    unsigned long number;
    bool alone;
    std::size_t textFrom;
};

// Each such line of `text` to `take`, in order: a byte-order mark and CR LF
// line ends are taken. What `take` returns (empty: go on), or "no line
// number", stops the reading and comes back as "line N: ...".
std::string forEachTypedLine(const std::string& text, const std::function<std::string(const TypedLine&)>& take);

struct ListingText {
    std::vector<std::uint8_t> memory;  // lines in order of their numbers, each number, text, 0x0D
    std::string error;                 // "line 12: ..."; empty when it reads
    std::size_t raised = 0;            // lines whose lower-case letters were raised
    std::size_t firstRaised = 0;       // the first of them, counted from 1
};

// Lines sorted by number; a repeated number keeps its last line, a number
// alone deletes its line, as on the machine. Blank lines, a byte-order
// mark and CR LF line ends are taken. `loadAt` is where the program loads:
// it must end below 0x8000.
ListingText readListingText(const std::string& text, std::uint32_t loadAt);
