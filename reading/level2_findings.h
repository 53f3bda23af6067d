// Level II and Model III programs on a recording, from the cells timed at
// 500 baud: each sync byte after a leader of zero bits, and the program
// its bytes begin.
#pragma once

#include "reading/tape_report.h"
#include "reading/tape_bits.h"

// Adds the programs of the 500-baud cells to the report, in tape order.
void addLevel2Programs(FileReport& report, const RecordingBits& bits);

// The same in a CAS image, where Level I's reading finds no program.
void addLevel2ImagePrograms(FileReport& report, const BitView& view);

// Where the flywheel at 500 baud (its cells and their doubts) reads good a
// Level II program that the plain reading (`plain`) leaves bad or in doubt,
// it takes that one's place, named by `method`. A program that both read
// alike, with no byte in doubt in both, is good too.
void recoverLevel2(FileReport& report, const RecordingBits& plain, const BitTrack& track,
                   const std::vector<std::uint8_t>& doubt, const std::string& method, std::uint32_t rate);

// The program's bytes as they go on tape after its leader: the sync byte,
// then the bytes it takes.
std::vector<std::uint8_t> level2Tape(const CheckedProgram& c, std::size_t leaderBytes);
