// Level II BASIC's keyword tokens: bytes 0x80 to 0xFB stand for the ROM's
// 124 words, in its order; 0xFC to 0xFF are no tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

constexpr std::uint8_t kFirstToken = 0x80;
constexpr std::uint8_t kLastToken = 0xFB;
constexpr std::size_t kTokenCount = kLastToken - kFirstToken + 1;

// Tokens the tokenizer and LIST treat apart.
constexpr std::uint8_t kTokenRem = 0x93;    // the rest of the line is text
constexpr std::uint8_t kTokenElse = 0x95;   // stored after a colon, which LIST hides
constexpr std::uint8_t kTokenData = 0x88;   // text up to the next colon
constexpr std::uint8_t kTokenPrint = 0xB2;  // `?` is stored as PRINT
constexpr std::uint8_t kTokenQuote = 0xFB;  // `'`, stored as :REM'
constexpr std::uint8_t kColon = 0x3A;

// The word of token `t` (kFirstToken to kLastToken).
std::string_view tokenWord(std::uint8_t t);

// The token whose word `text` begins with, the first in the ROM's order, and
// the word's length; 0 when none does.
std::uint8_t tokenAt(std::string_view text, std::size_t& length);
