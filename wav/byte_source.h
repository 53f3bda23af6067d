// A forward-only source of bytes: the input file in the program, memory in
// tests and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct ByteSource {
    void* context;
    // Reads up to count bytes; fewer only at the end of the data or on error.
    std::size_t (*read)(void* context, std::uint8_t* into, std::size_t count);
    // Moves forward; moving past the end succeeds (later reads come up short).
    bool (*skip)(void* context, std::uint64_t count);
};

// Bytes held in memory; pos may run past size after a skip.
struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::uint64_t pos;
};

ByteSource memorySource(MemoryReader& reader);
ByteSource fileSource(std::FILE* file);

// Bytes already read from the front of a stream, then the rest of it: a
// file told apart by its first bytes is still read from offset 0.
struct PrefixedReader {
    const std::uint8_t* prefix;
    std::size_t size;
    std::size_t pos;
    ByteSource rest;
};

ByteSource prefixedSource(PrefixedReader& reader);
