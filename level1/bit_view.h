// A stream of tape bits, most significant first in each byte: a CAS image as
// it is, or the bits decoded from a recording.
#pragma once

#include <cstddef>
#include <cstdint>

struct BitView {
    const std::uint8_t* packed;
    std::size_t count;  // bits; packed holds at least (count + 7) / 8 bytes
};

inline unsigned bitAt(const BitView& bits, std::size_t i) { return (bits.packed[i / 8] >> (7 - i % 8)) & 1u; }

// The eight bits from bit i on as one byte; the caller checks i + 8 <= count.
inline std::uint8_t byteAt(const BitView& bits, std::size_t i) {
    const std::size_t q = i / 8;
    const unsigned r = i % 8;
    if (r == 0) return bits.packed[q];
    return static_cast<std::uint8_t>(bits.packed[q] << r | bits.packed[q + 1] >> (8 - r));
}
