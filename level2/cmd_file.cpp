/*
 * Turns the blocks of a SYSTEM tape into /CMD records and back. The way out copies each block's
 * data from the raw tape bytes at the offset its SystemBlock keeps, so the program and the bytes
 * must belong together. The way back walks the records in file order, gathers blocks until a
 * transfer record gives the entry, and hands both to systemBytes. A failure on the way back
 * returns an empty vector with the reason in `error`.
 */
#include "level2/cmd_file.h"

#include "text/numbers.h"

std::vector<std::uint8_t> cmdFile(const Level2Program& p, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> out;
    for (const SystemBlock& b : p.blocks) {
        // The data starts after the block's 0x3C, its length byte and two address bytes, hence 4.
        const std::size_t data = b.at + 4;
        // Ends the load records at the first block whose data is not all there, before the insert
        // below could read past the end of `bytes`.
        if (!b.arrived || data + b.length > bytes.size()) break;
        out.push_back(kCmdLoad);
        // The length counts the address too; 0, 1 and 2 stand for 256, 257 and 258.
        out.push_back(static_cast<std::uint8_t>(b.length + 2));
        out.push_back(static_cast<std::uint8_t>(b.address));
        out.push_back(static_cast<std::uint8_t>(b.address >> 8));
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(data),
                   bytes.begin() + static_cast<std::ptrdiff_t>(data + b.length));
    }
    // An entry of -1 means none was read; the result then has no transfer record, and
    // systemFromCmd would refuse it.
    if (p.entry >= 0) {
        out.push_back(kCmdTransfer);
        out.push_back(2);
        out.push_back(static_cast<std::uint8_t>(p.entry));
        out.push_back(static_cast<std::uint8_t>(p.entry >> 8));
    }
    return out;
}

std::vector<std::uint8_t> systemFromCmd(const std::vector<std::uint8_t>& cmd, const std::string& name,
                                        std::string& error) {
    std::vector<SystemLoad> blocks;
    long entry = -1;
    for (std::size_t at = 0; at < cmd.size();) {
        if (at + 2 > cmd.size()) {
            error = "a record cut short at byte " + std::to_string(at);
            return {};
        }
        const std::uint8_t type = cmd[at];
        std::size_t length = cmd[at + 1];
        if (type == kCmdLoad && length < 3) length += 256;  // 0, 1 and 2 stand for 256, 257 and 258
        // Must come before `r` is read: from here on the whole record lies inside `cmd`, and the
        // branches below need only look at `length`.
        if (at + 2 + length > cmd.size()) {
            error = "a record cut short at byte " + std::to_string(at);
            return {};
        }
        const std::uint8_t* r = cmd.data() + at + 2;
        if (type == kCmdLoad) {
            const std::uint32_t address = r[0] | r[1] << 8;
            // The end is exclusive, and `length` less 2 is the data alone: 16 bytes at FFF0 end at
            // 10000 and fit, 17 do not.
            if (address < kTapeMemoryStart || address + (length - 2) > kTapeMemoryEnd) {
                error = "a load record at " + hexText(address, 4) + " of " + std::to_string(length - 2) +
                        " bytes lies outside the machine's memory (3C00 to FFFF): the ROM cannot load it";
                return {};
            }
            blocks.push_back({static_cast<std::uint16_t>(address), {r + 2, r + length}});
        } else if (type == kCmdTransfer) {
            if (length < 2) {
                error = "a transfer record without its address";
                return {};
            }
            entry = r[0] | r[1] << 8;
            // Whatever follows the transfer record is not read.
            break;
        } else if (type == 0 || type > 0x1F) {
            error = "no /CMD file: a record of kind " + std::to_string(type) + " at byte " + std::to_string(at);
            return {};
        }
        // Records of kinds 0x03 to 0x1F get here untouched and are stepped over by their length.
        at += 2 + length;
    }
    if (blocks.empty() || entry < 0) {
        error = blocks.empty() ? "no /CMD file: no load record" : "no transfer record: the program has no entry address";
        return {};
    }
    return systemBytes(name, blocks, static_cast<std::uint16_t>(entry));
}
