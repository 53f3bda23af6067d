// The Model III's high-speed cassette signal at 1500 baud: one cycle a bit,
// a 0 of about 1,378 Hz and a 1 of about 2,756 Hz (castool: 16 + 16 and
// 8 + 8 samples at 44,100 Hz). A leader of 0x55 bytes, the sync byte 0x7F,
// a pause of about 1 ms; after it every byte is preceded by a 0 start bit.
// castool writes a CAS image that begins with 0x55 this way, every bit after
// the sync byte as it stands in the image, one cycle each: the image holds
// the start bits, and its bytes after the sync byte are a bit stream.
#pragma once

// A 1's cycle (castool's 16 samples at 44,100 Hz); a 0's is twice as long.
constexpr double kHighSpeedShortSeconds = 16.0 / 44100;
// The leader byte and the sync byte.
constexpr unsigned char kHighSpeedLeader = 0x55;
constexpr unsigned char kHighSpeedSync = 0x7F;
// Nominal bit rate, as the report names the speed.
constexpr unsigned kHighSpeedBaud = 1500;
// Bits of each byte after the sync byte: the start bit, then 8 data bits.
constexpr unsigned kHighSpeedFrameBits = 9;
// The pause after the sync byte, as castool writes it.
constexpr double kHighSpeedPauseSeconds = 44.0 / 44100;
