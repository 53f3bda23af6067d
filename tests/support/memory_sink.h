// A sink that collects the CAS image's bytes in memory.
#pragma once

#include "tape/sync_framer.h"
#include "tests/support/tape_synth.h"

inline ByteSink memorySink(Bytes& image) {
    return {&image, [](void* context, std::uint8_t byte) { static_cast<Bytes*>(context)->push_back(byte); }};
}
