/*
 * Turns a typed BASIC listing into the bytes of a cassette. parseBasicText splits the listing into
 * lines, basicMemory lays them out as program memory, and level1Tape wraps the block from
 * level1Block in leader and sync byte. Callers run the first two steps themselves, since
 * level1Tape takes finished memory bytes.
 */
#include "tests/support/level1_tape.h"

#include <cstdlib>

Bytes basicMemory(const std::vector<BasicLine>& lines) {
    Bytes memory;
    for (const BasicLine& line : lines) {
        memory.push_back(static_cast<std::uint8_t>(line.number));
        memory.push_back(static_cast<std::uint8_t>(line.number >> 8));
        memory.insert(memory.end(), line.text.begin(), line.text.end());
        memory.push_back(0x0D);
    }
    return memory;
}

Bytes level1Block(std::uint16_t start, const Bytes& memory) {
    // One past the last memory byte, kept to 16 bits: 16 bytes from 0x4200 end at 0x4210.
    const auto end = static_cast<std::uint16_t>(start + memory.size());
    Bytes block = {static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start),
                   static_cast<std::uint8_t>(end >> 8), static_cast<std::uint8_t>(end)};
    unsigned sum = 0;
    for (std::uint8_t b : memory) {
        block.push_back(b);
        sum += b;
    }
    // The sum covers the memory bytes but not the addresses: 0x1F0 gives 0x10.
    block.push_back(static_cast<std::uint8_t>(-sum));
    return block;
}

Bytes level1Tape(std::uint16_t start, const Bytes& memory, std::size_t leaderBytes) {
    return tapeImage(level1Block(start, memory), leaderBytes);
}

std::vector<BasicLine> parseBasicText(const std::string& text) {
    std::vector<BasicLine> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        // "10 PRINT" gives 10 and "PRINT"; without a blank the text is empty.
        const std::size_t blank = line.find(' ');
        if (!line.empty())
            lines.push_back({static_cast<std::uint16_t>(std::strtoul(line.c_str(), nullptr, 10)),
                             blank == std::string::npos ? "" : line.substr(blank + 1)});
        at = end + 1;
    }
    return lines;
}
