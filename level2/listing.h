// Level II BASIC lines as the ROM's LIST prints them, and typed lines as
// its tokenizer stores them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "level2/program.h"

// "NUMBER TEXT": tokens as their words, the colon before ELSE and the
// :REM before ' hidden, bytes in quotes as stored. For the terminal,
// control bytes, and bytes from 0x80 up that stand in quotes, as \xHH.
std::string level2LineText(const Level2Line& line);

// An EDTASM source line (its number, then its text) as the assembler keeps
// it: TABs as TABs; other control bytes, and bytes from 0x80 up, as \xHH.
constexpr std::uint8_t kSourceTab = 0x09;
std::string edtasmLineText(const std::string& line);

// A line's text as the tokenizer stores it: outside quotes every keyword,
// wherever it stands (TOTAL is TO and TAL), the first in the ROM's order;
// `?` as PRINT; ELSE after a colon of its own; ' as :REM'; after REM or ' the rest as
// typed, and after DATA up to the next colon. \xHH is read back as the byte.
std::vector<std::uint8_t> tokenizeLine(std::string_view text);
