// Byte framing: the leader's zero bytes, the sync byte 0xA5 that fixes the
// byte boundary, then every eight bits as one byte, most significant first.
#pragma once

#include <cstddef>
#include <cstdint>

// Where the CAS image's bytes go: the output file, or memory in tests.
struct ByteSink {
    void* context;
    void (*write)(void* context, const std::uint8_t* bytes, std::size_t count);
};

// The byte that ends the leader and fixes the byte boundary.
constexpr std::uint8_t kSyncByte = 0xA5;

// Bytes gathered before each write to the sink.
constexpr std::size_t kFramerBuffer = 1u << 16;

struct SyncFramer {
    ByteSink sink;
    std::uint8_t shiftRegister = 0;
    unsigned bitCount = 0;
    bool huntingSync = true;
    std::size_t pendingCount = 0;
    std::uint8_t pending[kFramerBuffer] = {};
};

// Hands the bytes still gathered to the sink; the framer adds no bits.
void flushFramer(SyncFramer& framer);

// One bit, most significant first; inline: the decoder calls it for every cell.
inline void pushBit(SyncFramer& framer, unsigned bit) {
    framer.shiftRegister = static_cast<std::uint8_t>((framer.shiftRegister << 1) | (bit & 1u));
    if (framer.huntingSync && framer.shiftRegister == kSyncByte) {
        framer.huntingSync = false;
        framer.bitCount = 7;
    }
    if (++framer.bitCount < 8) return;
    framer.bitCount = 0;
    if (framer.pendingCount == kFramerBuffer) flushFramer(framer);
    // Leader bytes are written as zeros whatever their bits; the search goes
    // on over the last eight bits. After the sync byte the register is
    // written and cleared.
    framer.pending[framer.pendingCount++] = framer.huntingSync ? std::uint8_t{0} : framer.shiftRegister;
    if (!framer.huntingSync) framer.shiftRegister = 0;
}
// The same as `count` calls of pushBit(framer, 1), in far fewer steps.
void pushOnes(SyncFramer& framer, std::uint64_t count);
