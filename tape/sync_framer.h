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

void pushBit(SyncFramer& framer, unsigned bit);
// The same as `count` calls of pushBit(framer, 1), in far fewer steps.
void pushOnes(SyncFramer& framer, std::uint64_t count);
// Hands the bytes still gathered to the sink; the framer adds no bits.
void flushFramer(SyncFramer& framer);
