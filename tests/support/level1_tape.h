// Test-side Level I writer: the bytes a Level I machine puts on tape for a
// program, as input for the tape recorder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/tape_synth.h"

struct BasicLine {
    std::uint16_t number;
    std::string text;
};

// A BASIC program's memory: each line's number (low byte first), text, 0x0D.
Bytes basicMemory(const std::vector<BasicLine>& lines);

// What follows the sync byte: start and end address (high byte first), the
// memory, and the checksum that makes the sum 0 modulo 256.
Bytes level1Block(std::uint16_t start, const Bytes& memory);

// A whole program on tape: leader, sync byte, block.
Bytes level1Tape(std::uint16_t start, const Bytes& memory, std::size_t leaderBytes = 255);

// Lines of "NUMBER TEXT", one a line, into a program.
std::vector<BasicLine> parseBasicText(const std::string& text);
