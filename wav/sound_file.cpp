// What the reading of any recording shares, with the library or without it.
#include "wav/sound_file.h"

#include <cstring>

#include "platform/platform.h"

namespace {

std::int64_t memorySize(void* context) { return static_cast<std::int64_t>(static_cast<MemoryFile*>(context)->size); }

std::int64_t memorySeek(void* context, std::int64_t offset, int whence) {
    auto& f = *static_cast<MemoryFile*>(context);
    // Any whence other than SEEK_SET and SEEK_CUR counts from the end.
    const std::int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<std::int64_t>(f.pos)
                                                                          : static_cast<std::int64_t>(f.size);
    // Tested without first adding base to offset, so an extreme offset cannot overflow. With size
    // 100 and pos 40, SEEK_CUR takes -40 to 60: landing exactly on size is allowed, and a refused
    // seek leaves pos as it was.
    if (offset < -base || offset > static_cast<std::int64_t>(f.size) - base) return -1;
    f.pos = static_cast<std::size_t>(base + offset);
    return static_cast<std::int64_t>(f.pos);
}

std::size_t memoryRead(void* context, void* into, std::size_t count) {
    auto& f = *static_cast<MemoryFile*>(context);
    // Seeks and reads keep pos within size, so the subtraction cannot wrap as long as the caller's
    // starting pos is within it too.
    const std::size_t n = count < f.size - f.pos ? count : f.size - f.pos;
    // An empty file may come with a null data pointer, which memcpy must not be given even for
    // zero bytes.
    if (n) std::memcpy(into, f.data + f.pos, n);
    f.pos += n;
    return n;
}

std::int64_t memoryTell(void* context) { return static_cast<std::int64_t>(static_cast<MemoryFile*>(context)->pos); }

// Measures by going to the end and back, so asking for the size between reads does not disturb
// them. If the old place cannot be restored the answer is -1, even though the size was found.
std::int64_t fileSize(void* context) {
    auto* file = static_cast<std::FILE*>(context);
    const std::int64_t here = tellFile(file);
    if (here < 0 || !seekFile(file, 0, SEEK_END)) return -1;
    const std::int64_t size = tellFile(file);
    return seekFile(file, here, SEEK_SET) ? size : -1;
}

std::int64_t fileSeek(void* context, std::int64_t offset, int whence) {
    auto* file = static_cast<std::FILE*>(context);
    return seekFile(file, offset, whence) ? tellFile(file) : -1;
}

std::size_t fileRead(void* context, void* into, std::size_t count) {
    return std::fread(into, 1, count, static_cast<std::FILE*>(context));
}

std::int64_t fileTell(void* context) { return tellFile(static_cast<std::FILE*>(context)); }

std::size_t fileWrite(void* context, const void* bytes, std::size_t count) {
    return std::fwrite(bytes, 1, count, static_cast<std::FILE*>(context));
}

}  // namespace

RandomAccess memoryAccess(MemoryFile& file) { return {&file, memorySize, memorySeek, memoryRead, memoryTell}; }

RandomAccess fileAccess(std::FILE* file) { return {file, fileSize, fileSeek, fileRead, fileTell, fileWrite}; }
