// A Level II or Model III program's bytes as they go on tape, and in a CAS
// image: at 500 baud a leader of zero bytes, the sync byte 0xA5 and the
// bytes; at 1500 baud a leader of 0x55 bytes, the sync byte 0x7F, then each
// byte after a 0 start bit, the bits packed most significant first (the
// last byte padded with 1 bits, which start no byte).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<std::uint8_t> level2Image(const std::vector<std::uint8_t>& afterSync, std::size_t leaderBytes, unsigned baud);
