#include "tape/sync_framer.h"

void pushBit(SyncFramer& framer, unsigned bit) {
    framer.shiftRegister = static_cast<std::uint8_t>((framer.shiftRegister << 1) | (bit & 1u));
    if (framer.huntingSync && framer.shiftRegister == kSyncByte) {
        framer.huntingSync = false;
        framer.bitCount = 7;
    }
    if (++framer.bitCount < 8) return;
    framer.bitCount = 0;
    if (framer.huntingSync) {
        // Leader bytes are written as zeros whatever their bits; the search
        // goes on over the last eight bits.
        framer.sink.put(framer.sink.context, 0x00);
        return;
    }
    framer.sink.put(framer.sink.context, framer.shiftRegister);
    framer.shiftRegister = 0;
}
