// The /CMD load-module form that disk tools take, of a SYSTEM tape: a load
// record (0x01, its length with the address, the address low byte first,
// the data) for each block, then the transfer record (0x02 0x02 and the
// entry address).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "level2/program.h"

constexpr std::uint8_t kCmdLoad = 0x01;
constexpr std::uint8_t kCmdTransfer = 0x02;
// Where a SYSTEM tape's blocks can land: video memory from 3C00, then RAM to
// the top of a 48K machine; below lie the ROM and the devices.
constexpr std::uint32_t kTapeMemoryStart = 0x3C00, kTapeMemoryEnd = 0x10000;

// `bytes` are the bytes after the sync byte that `p` was read from.
std::vector<std::uint8_t> cmdFile(const Level2Program& p, const std::vector<std::uint8_t>& bytes);

// The bytes after the sync byte of a SYSTEM tape named `name` (6 bytes,
// padded with blanks) that loads what a /CMD file loads: a block for each
// load record, the entry from its transfer record. Records of other kinds
// (the module's name, comments) are passed over. Empty, with `error` set,
// when the file is no /CMD file, or a block lies outside the machine's memory.
std::vector<std::uint8_t> systemFromCmd(const std::vector<std::uint8_t>& cmd, const std::string& name,
                                        std::string& error);
