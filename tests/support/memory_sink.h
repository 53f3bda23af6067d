// A sink that collects the CAS image's bytes in memory.
#pragma once

#include <memory>

#include "tape/sync_framer.h"
#include "tests/support/tape_synth.h"

inline ByteSink memorySink(Bytes& image) {
    return {&image, [](void* context, const std::uint8_t* bytes, std::size_t count) {
                static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), bytes, bytes + count);
            }};
}

// A framer writing to memory, on the heap: its write buffer is 64 KiB.
inline std::unique_ptr<SyncFramer> memoryFramer(Bytes& image) {
    auto framer = std::make_unique<SyncFramer>();
    framer->sink = memorySink(image);
    return framer;
}
