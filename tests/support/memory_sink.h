// A sink that collects the CAS image's bytes in memory.
#pragma once

#include "tape/sync_framer.h"
#include "tests/support/tape_synth.h"

inline ByteSink memorySink(Bytes& image) {
    return {&image, [](void* context, const std::uint8_t* bytes, std::size_t count) {
                static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), bytes, bytes + count);
            }};
}
