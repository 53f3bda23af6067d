// Byte framing: the leader's zero bytes, the sync byte 0xA5 that fixes the
// byte boundary, then every eight bits as one byte, most significant first.
#pragma once

#include <cstdint>

// Where the CAS image's bytes go: the output file, or memory in tests.
struct ByteSink {
    void* context;
    void (*put)(void* context, std::uint8_t byte);
};

// The byte that ends the leader and fixes the byte boundary.
constexpr std::uint8_t kSyncByte = 0xA5;

struct SyncFramer {
    ByteSink sink;
    std::uint8_t shiftRegister = 0;
    unsigned bitCount = 0;
    bool huntingSync = true;
};

void pushBit(SyncFramer& framer, unsigned bit);
