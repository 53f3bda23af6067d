// Headers read wrong while the bytes after them are whole: the addresses
// the bytes bear out, and none where nothing does.
#include "level1/header_repair.h"

#include <gtest/gtest.h>

#include "tests/support/level1_tape.h"

namespace {

const Bytes kBasic = basicMemory({{10, "PRINT \"HELLO\""}, {20, "GOTO 10"}, {30, "END"}});
const Bytes kCode = {0x3E, 0x01, 0xC9, 0x00, 0xA5, 0xFF, 0x00, 0x00};

struct Case {
    const char* name;
    std::uint16_t start;
    const Bytes* memory;
    int headerByte, bit;  // the header bit turned; bit -1: a bit of that byte dropped, -2: one put in
    Bytes after;          // what the tape holds after the checksum
    bool found;
    std::uint16_t repairedStart;
};

TEST(HeaderRepair, TheBytesBearOutTheAddresses) {
    const Case cases[] = {
        {"BASIC, start's low byte", 0x4200, &kBasic, 1, 2, {}, true, 0x4200},
        {"BASIC, start's high byte: not a program", 0x4200, &kBasic, 0, 1, {}, true, 0x4200},
        {"BASIC, end's high byte", 0x4200, &kBasic, 2, 2, {}, true, 0x4200},
        {"BASIC, the next leader right after", 0x4200, &kBasic, 3, 6, Bytes(40, 0), true, 0x4200},
        {"machine code, end's high byte, the next leader after", 0x5000, &kCode, 2, 7, Bytes(3, 0), true, 0x5000},
        {"machine code, end's high byte past memory", 0x7000, &kCode, 2, 0, {}, true, 0x7000},
        // A cell lost in the header (the bit dropped) or gained: BASIC's own start.
        {"BASIC, a cell lost", 0x4200, &kBasic, 1, -1, {}, true, 0x4200},
        {"BASIC, a cell gained", 0x4200, &kBasic, 1, -2, {}, true, 0x4200},
        // Whole headers, or bytes that bear nothing out.
        {"nothing turned", 0x4200, &kBasic, -1, 0, {}, false, 0},
        {"the checksum does not hold", 0x4200, &kBasic, 1, 2, {0x55}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes tape = level1Tape(c.start, *c.memory, 40);
        if (c.headerByte >= 0 && c.bit >= 0) tape[41 + c.headerByte] ^= static_cast<std::uint8_t>(0x80 >> c.bit);
        int shift = 0;
        if (c.bit < 0) {
            // Every bit after the header byte's first moves one on.
            std::vector<unsigned> bits;
            for (const std::uint8_t b : tape)
                for (int k = 7; k >= 0; --k) bits.push_back(b >> k & 1);
            const std::size_t at = 8 * (41 + static_cast<std::size_t>(c.headerByte)) + 1;
            if (c.bit == -1) bits.erase(bits.begin() + static_cast<std::ptrdiff_t>(at));
            else bits.insert(bits.begin() + static_cast<std::ptrdiff_t>(at), 1);
            shift = c.bit == -1 ? -1 : 1;
            tape.assign((bits.size() + 7) / 8, 0);
            for (std::size_t i = 0; i < bits.size(); ++i) tape[i / 8] |= static_cast<std::uint8_t>(bits[i] << (7 - i % 8));
        }
        if (c.after.size() == 1) tape.back() ^= c.after[0];  // the checksum turned instead
        else tape.insert(tape.end(), c.after.begin(), c.after.end());
        const BitView bits{tape.data(), tape.size() * 8};
        const Program read = readProgram(bits, 40 * 8);
        const RepairedHeader r = repairHeader(read, bits, bits.count);
        EXPECT_EQ(r.found, c.found);
        if (!c.found) continue;
        EXPECT_EQ(r.program.status, ProgramStatus::Good);
        EXPECT_EQ(r.program.start, c.repairedStart);
        EXPECT_EQ(r.program.end, c.repairedStart + c.memory->size());
        EXPECT_EQ(r.program.memory, *c.memory);
        EXPECT_EQ(static_cast<long>(r.program.endBit), static_cast<long>((41 + 4 + c.memory->size() + 1) * 8) + shift);
    }
}

}  // namespace
