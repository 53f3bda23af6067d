// Arbitrary bytes as a WAV file, through every stage as the run uses them:
// header, format checks, the edge pass, bit cells, framing. The program's
// own path, with each edge kernel, must give what the straightforward
// conversion gives.
#include <cstdint>
#include <cstdlib>

#include "tape/format_check.h"
#include "tests/support/reference.h"
#include "wav/byte_source.h"
#include "wav/wave_header.h"

namespace {

// Larger declared data chunks are passed over: the fuzzer has little memory.
constexpr std::uint32_t kMaxDataSize = 1u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemoryReader reader{data, size, 0};
    ByteSource source = memorySource(reader);
    const WaveHeader header = readWaveHeader(source);
    if (header.outcome != HeaderOutcome::Ok || checkFormat(header.format) != FormatCheck::Ok) return 0;
    if (header.dataSize > kMaxDataSize) return 0;
    if (header.dataSize / header.format.nBlockAlign == 0) return 0;

    // What the file holds after the header, as the stages read it.
    const std::size_t at = reader.pos < size ? static_cast<std::size_t>(reader.pos) : size;
    const Bytes held(data + at, data + size);
    const Conversion expected = referenceConversion(held, header.dataSize, header.format);
    if (fastConversion(held, header.dataSize, header.format) != expected) std::abort();
    if (fastConversion(held, header.dataSize, header.format, edgeBlocksPortable) != expected) std::abort();
    return 0;
}
