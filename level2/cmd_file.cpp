#include "level2/cmd_file.h"

std::vector<std::uint8_t> cmdFile(const Level2Program& p, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out;
    for (const SystemBlock& b : p.blocks) {
        const std::size_t data = b.at + 4;
        if (!b.arrived || data + b.length > bytes.size()) break;
        out.push_back(kCmdLoad);
        // The length counts the address too; 0, 1 and 2 stand for 256, 257 and 258.
        out.push_back(static_cast<std::uint8_t>(b.length + 2));
        out.push_back(static_cast<std::uint8_t>(b.address));
        out.push_back(static_cast<std::uint8_t>(b.address >> 8));
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(data),
                   bytes.begin() + static_cast<std::ptrdiff_t>(data + b.length));
    }
    if (p.entry >= 0) {
        out.push_back(kCmdTransfer);
        out.push_back(2);
        out.push_back(static_cast<std::uint8_t>(p.entry));
        out.push_back(static_cast<std::uint8_t>(p.entry >> 8));
    }
    return out;
}
