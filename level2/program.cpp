/*
 * Reads the bytes after a sync byte into a Level2Program, and writes such bytes for BASIC and
 * SYSTEM. readLevel2Program picks a reader by the first bytes; the reader moves one offset, `at`,
 * through the input and tests that bytes are there before it uses them. When the structure breaks
 * or the bytes run out, the reader returns and what it had gathered stays in the program. The
 * writers compute the line pointers and checksums that the readers test.
 */
#include "level2/program.h"

#include "level2/tokens.h"

namespace {

constexpr std::size_t kBasicHead = 4;  // D3 D3 D3 and the name

// Low byte first; the caller must have seen that both bytes are there.
std::uint16_t word(const std::uint8_t* b) { return static_cast<std::uint16_t>(b[0] | b[1] << 8); }

void breaks(Level2Program& p, std::size_t at, std::string problem) {
    p.status = Level2Status::BadStructure;
    p.breakAt = at;
    p.problem = std::move(problem);
}

// Replaces whatever status was set before: a SYSTEM tape with a bad checksum that later stops
// short is reported as cut short, at the place where the bytes stop.
void cutShort(Level2Program& p, std::size_t at) {
    p.status = Level2Status::CutShort;
    p.breakAt = at;
    p.problem = "the bytes stop before its end";
}

// The first byte of a line's text that is no token the ROM knows, outside
// quotes; npos when there is none.
std::size_t unknownToken(const std::vector<std::uint8_t>& text) {
    // Inside quotes bytes from 0xFC up are legal text, so the quote state decides whether one is a
    // fault.
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        else if (!quoted && text[i] > kLastToken) return i;
    }
    return std::string::npos;
}

void readBasic(Level2Program& p, const std::uint8_t* b, std::size_t count) {
    p.type = Level2Type::Basic;
    p.name.assign(1, static_cast<char>(b[3]));
    std::size_t at = kBasicHead;
    long last = -1;
    std::uint32_t address = 0;  // where the line at `at` lies in memory
    for (;;) {
        if (at + 2 > count) return cutShort(p, count);
        // A pointer of zero ends the program, so it is tested before a line number is asked for;
        // none follows it.
        const std::uint16_t next = word(b + at);
        if (next == 0) {
            p.bytes = at + 2;
            if (p.lines.empty()) return breaks(p, at, "no lines");
            p.status = Level2Status::Good;
            return;
        }
        if (at + 4 > count) return cutShort(p, count);
        Level2Line line;
        line.number = word(b + at + 2);
        std::size_t end = at + 4;
        while (end < count && b[end] != 0) ++end;
        if (end >= count) return cutShort(p, count);
        line.text.assign(b + at + 4, b + end);
        // Pointer, number, text and the closing zero.
        const std::size_t length = end + 1 - at;
        // The first line's pointer says where the program was linked.
        if (p.lines.empty()) {
            if (next < length) return breaks(p, at, "a line pointer before the program");
            // The pointer names the address after this line, so going back by the length gives the
            // line's own. A line with one byte of text is 6 bytes long; with the pointer 0x42EF it
            // was linked at 0x42E9. The test above keeps the difference from going below zero.
            p.loadAt = static_cast<std::uint16_t>(next - length);
            address = p.loadAt;
        }
        // Holds by construction for the first line; from the second on it checks that the pointer
        // agrees with the bytes actually found.
        if (next != address + length) return breaks(p, at, "line pointers that do not chain");
        // `last` starts at -1, so line number 0 passes as the first one.
        if (static_cast<long>(line.number) <= last || line.number > kLevel2MostLine)
            return breaks(p, at, "line numbers that do not rise");
        // The index counts within the text; at + 4 turns it into an offset after the sync byte.
        if (const std::size_t bad = unknownToken(line.text); bad != std::string::npos)
            return breaks(p, at + 4 + bad, "a byte that is no token");
        last = line.number;
        address = next;
        p.lines.push_back(std::move(line));
        at = end + 1;
    }
}

void readSystem(Level2Program& p, const std::uint8_t* b, std::size_t count) {
    p.type = Level2Type::System;
    if (count < 1 + kSystemNameBytes) return cutShort(p, count);
    p.name.assign(reinterpret_cast<const char*>(b + 1), kSystemNameBytes);
    std::size_t at = 1 + kSystemNameBytes;
    // Set before the blocks are read so that the checksum test below can tell the first bad block
    // from later ones.
    p.status = Level2Status::Good;
    for (;;) {
        if (at >= count) return cutShort(p, count);
        if (b[at] == kEntryMark) {
            if (at + 3 > count) return cutShort(p, count);
            p.entry = word(b + at + 1);
            p.bytes = at + 3;
            if (p.blocks.empty()) return breaks(p, at, "no blocks");
            return;
        }
        if (b[at] != kBlockMark) return breaks(p, at, "a byte that begins no block");
        if (at + 4 > count) return cutShort(p, count);
        SystemBlock block;
        block.at = at;
        block.length = b[at + 1] == 0 ? 256 : b[at + 1];
        block.address = word(b + at + 2);
        unsigned sum = b[at + 2] + b[at + 3];
        const std::size_t data = at + 4;
        const std::size_t end = data + block.length;  // its checksum
        // Stops at the end of the input, so for a block cut short the computed sum covers the data
        // that came.
        for (std::size_t k = data; k < end && k < count; ++k) sum += b[k];
        block.computed = static_cast<std::uint8_t>(sum);
        // `end` is the index of the checksum byte itself, so it must lie inside the input.
        block.arrived = end < count;
        if (block.arrived) block.stored = b[end];
        p.blocks.push_back(block);
        if (!block.arrived) return cutShort(p, count);
        // A wrong checksum does not stop the reading: the later blocks and the entry are still
        // collected, and breakAt keeps pointing at the first bad block.
        if (block.stored != block.computed && p.status == Level2Status::Good) {
            p.status = Level2Status::BadChecksum;
            p.breakAt = at;
            p.problem = "a block's checksum";
        }
        at = end + 1;
    }
}

void readSource(Level2Program& p, const std::uint8_t* b, std::size_t count) {
    p.type = Level2Type::Edtasm;
    if (count < 1 + kSourceNameBytes) return cutShort(p, count);
    p.name.assign(reinterpret_cast<const char*>(b + 1), kSourceNameBytes);
    std::size_t at = 1 + kSourceNameBytes;
    for (;;) {
        if (at >= count) return cutShort(p, count);
        // Tested before the digits, since the end mark stands where a line number would.
        if (b[at] == kSourceEnd) {
            p.bytes = at + 1;
            p.status = Level2Status::Good;
            return;
        }
        if (at + kSourceNumberDigits + 1 > count) return cutShort(p, count);
        std::string line;
        for (std::size_t k = 0; k < kSourceNumberDigits; ++k) {
            const std::uint8_t digit = b[at + k];
            // Digits carry the high bit: 0xB1 is taken as '1', while a plain 0x31 is refused.
            if (!(digit & 0x80) || (digit & 0x7F) < '0' || (digit & 0x7F) > '9')
                return breaks(p, at, "a line number that is not 5 digits");
            line += static_cast<char>(digit & 0x7F);
        }
        std::size_t end = at + kSourceNumberDigits;
        while (end < count && b[end] != kSourceLineEnd) ++end;
        if (end >= count) return cutShort(p, count);
        // The blank after the number is copied with the text and not checked.
        line.append(reinterpret_cast<const char*>(b + at + kSourceNumberDigits), end - at - kSourceNumberDigits);
        p.source.push_back(std::move(line));
        at = end + 1;
    }
}

}  // namespace

Level2Program readLevel2Program(const std::uint8_t* bytes, std::size_t count) {
    Level2Program p;
    // Three marks must be tested before one, because EDTASM source begins with the same byte as
    // BASIC.
    if (count >= kBasicHead && bytes[0] == kBasicMark && bytes[1] == kBasicMark && bytes[2] == kBasicMark) {
        readBasic(p, bytes, count);
    } else if (count >= 1 && bytes[0] == kBasicMark) {
        readSource(p, bytes, count);
    } else if (count >= 1 && bytes[0] == kSystemMark) {
        readSystem(p, bytes, count);
    } else {
        // Data has no structure to check, so it is good whatever it holds, even with no bytes.
        p.type = Level2Type::Data;
        p.status = Level2Status::Good;
        p.bytes = count;
    }
    return p;
}

std::vector<std::uint8_t> level2BasicBytes(char name, const std::vector<Level2Line>& lines, std::uint16_t loadAt) {
    std::vector<std::uint8_t> out{kBasicMark, kBasicMark, kBasicMark, static_cast<std::uint8_t>(name)};
    std::uint32_t address = loadAt;
    for (const Level2Line& l : lines) {
        // Moved on before the pointer is written, since the pointer names the next line: one byte
        // of text at 0x42E9 gives 0x42EF, stored as EF 42. The text must hold no zero byte, which
        // would end the line for a reader.
        address += 4 + l.text.size() + 1;
        out.push_back(static_cast<std::uint8_t>(address));
        out.push_back(static_cast<std::uint8_t>(address >> 8));
        out.push_back(static_cast<std::uint8_t>(l.number));
        out.push_back(static_cast<std::uint8_t>(l.number >> 8));
        out.insert(out.end(), l.text.begin(), l.text.end());
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::vector<std::uint8_t> systemBytes(const std::string& name, const std::vector<SystemLoad>& blocks, std::uint16_t entry) {
    std::vector<std::uint8_t> out{kSystemMark};
    // A longer name is cut to six bytes.
    for (std::size_t k = 0; k < kSystemNameBytes; ++k)
        out.push_back(static_cast<std::uint8_t>(k < name.size() ? name[k] : ' '));
    for (const SystemLoad& b : blocks) {
        out.push_back(kBlockMark);
        out.push_back(static_cast<std::uint8_t>(b.data.size()));  // 256 is 0
        out.push_back(static_cast<std::uint8_t>(b.address));
        out.push_back(static_cast<std::uint8_t>(b.address >> 8));
        // Only the low byte is stored: address 0x4300 with data 01 02 gives 0x00 + 0x43 + 0x03 =
        // 0x46. The mark and the length are not summed, as in readSystem.
        unsigned sum = (b.address & 0xFFu) + (b.address >> 8);
        for (const std::uint8_t d : b.data) sum += d;
        out.insert(out.end(), b.data.begin(), b.data.end());
        out.push_back(static_cast<std::uint8_t>(sum));
    }
    out.push_back(kEntryMark);
    out.push_back(static_cast<std::uint8_t>(entry));
    out.push_back(static_cast<std::uint8_t>(entry >> 8));
    return out;
}
