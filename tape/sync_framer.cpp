#include "tape/sync_framer.h"

#include <cstring>

namespace {

void putRun(SyncFramer& framer, std::uint8_t byte, std::uint64_t count) {
    while (count > 0) {
        if (framer.pendingCount == kFramerBuffer) flushFramer(framer);
        const std::size_t room = kFramerBuffer - framer.pendingCount;
        const std::size_t n = count < room ? static_cast<std::size_t>(count) : room;
        std::memset(framer.pending + framer.pendingCount, byte, n);
        framer.pendingCount += n;
        count -= n;
    }
}

}  // namespace

void pushOnes(SyncFramer& framer, std::uint64_t count) {
    // One at a time until a byte has just been written and, while hunting,
    // eight ones fill the register: no sync byte can form after that, and
    // every eight more ones give the same byte and the same state.
    while (count > 0 && !(framer.bitCount == 0 && (!framer.huntingSync || framer.shiftRegister == 0xFF))) {
        pushBit(framer, 1);
        --count;
    }
    putRun(framer, framer.huntingSync ? 0x00 : 0xFF, count / 8);
    for (count %= 8; count > 0; --count) pushBit(framer, 1);
}

void flushFramer(SyncFramer& framer) {
    if (framer.pendingCount) framer.sink.write(framer.sink.context, framer.pending, framer.pendingCount);
    framer.pendingCount = 0;
}
