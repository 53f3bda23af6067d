/*
 * Gives memory, a prefix followed by another source, and a C file one common shape: a context
 * pointer with a read and a skip function, each casting the pointer back to the type its factory
 * put there. The position lives in the caller's reader or FILE, so that object must outlive the
 * source, and copies of a source advance together.
 */
#include "wav/byte_source.h"

#include <climits>
#include <cstring>

namespace {

std::size_t memoryRead(void* context, std::uint8_t* into, std::size_t count) {
    auto& reader = *static_cast<MemoryReader*>(context);
    // A skip may have left pos beyond size; without this test the unsigned subtraction below would
    // wrap to a huge count.
    if (reader.pos >= reader.size) return 0;
    const std::uint64_t left = reader.size - reader.pos;
    const std::size_t n = count < left ? count : static_cast<std::size_t>(left);
    std::memcpy(into, reader.data + reader.pos, n);
    reader.pos += n;
    return n;
}

bool memorySkip(void* context, std::uint64_t count) {
    auto& reader = *static_cast<MemoryReader*>(context);
    reader.pos += count;  // 64 bits: skips of under 2^32 each cannot wrap it
    return true;
}

std::size_t fileRead(void* context, std::uint8_t* into, std::size_t count) {
    return std::fread(into, 1, count, static_cast<std::FILE*>(context));
}

// fseek takes a long, which is 32 bits on Windows: move in steps that fit.
bool fileSkip(void* context, std::uint64_t count) {
    auto* file = static_cast<std::FILE*>(context);
    constexpr std::uint64_t kStep = 1u << 30;
    // 2.5 GiB goes in steps of 1, 1 and 0.5 GiB; a failure partway leaves the earlier steps taken.
    while (count > 0) {
        const std::uint64_t step = count < kStep ? count : kStep;
        if (std::fseek(file, static_cast<long>(step), SEEK_CUR) != 0) return false;
        count -= step;
    }
    return true;
}

std::size_t prefixedRead(void* context, std::uint8_t* into, std::size_t count) {
    auto& reader = *static_cast<PrefixedReader*>(context);
    const std::size_t n = count < reader.size - reader.pos ? count : reader.size - reader.pos;
    std::memcpy(into, reader.prefix + reader.pos, n);
    reader.pos += n;
    if (n == count) return n;
    // With 4 prefix bytes left and 10 asked for, 4 are copied and rest supplies up to 6 right
    // behind them.
    return n + reader.rest.read(reader.rest.context, into + n, count - n);
}

bool prefixedSkip(void* context, std::uint64_t count) {
    auto& reader = *static_cast<PrefixedReader*>(context);
    const std::size_t left = reader.size - reader.pos;
    const std::size_t n = count < left ? static_cast<std::size_t>(count) : left;
    reader.pos += n;
    // rest is not touched while the prefix covers the whole skip.
    return n == count || reader.rest.skip(reader.rest.context, count - n);
}

}  // namespace

ByteSource prefixedSource(PrefixedReader& reader) { return {&reader, prefixedRead, prefixedSkip}; }

ByteSource memorySource(MemoryReader& reader) { return {&reader, memoryRead, memorySkip}; }

ByteSource fileSource(std::FILE* file) { return {file, fileRead, fileSkip}; }
