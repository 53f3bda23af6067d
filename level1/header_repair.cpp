#include "level1/header_repair.h"

#include <bit>

namespace {

// Header bits a click turns at most, where only the checksum bears the
// bytes out: noise's false headers lie further from any that fits.
constexpr int kTurnedBits = 2;

// Bits two addresses differ in.
int bitsApart(std::uint16_t a, std::uint16_t b) { return std::popcount(static_cast<unsigned>(a ^ b)); }

// The addresses that fit the bytes from bit `first` on, where `shifted`
// cells were lost or gained in the header: then only a BASIC listing's
// own start bears them out.
RepairedHeader fitAt(const Program& p, const BitView& bits, std::size_t first, std::size_t cellsEnd, bool shifted) {
    if (cellsEnd < first + 16) return {};
    const std::size_t bytes = (cellsEnd - first) / 8;  // memory and checksum
    std::vector<std::uint8_t> data(bytes);
    for (std::size_t k = 0; k < bytes; ++k) data[k] = byteAt(bits, first + 8 * k);
    // The checksum is the last byte that is not 0, or one of the zeros
    // after it: past it they are the next leader's, and leave the sum whole.
    std::size_t last = bytes - 1;
    while (last > 0 && data[last] == 0) --last;
    std::size_t length = 0;
    unsigned sum = 0;
    for (std::size_t k = 0; k < last; ++k) sum += data[k];
    for (std::size_t n = last; n < bytes && n > 0; sum += data[n], ++n)
        if (static_cast<std::uint8_t>(sum + data[n]) == 0) {
            length = n;
            break;
        }
    if (length == 0 || length > kMemoryTop - kLowestLoad) return {};
    const auto span = static_cast<std::uint16_t>(length);
    // Addresses that fit these bytes, the fewest bits from those read.
    struct Choice {
        std::uint16_t start;
        int apart;
    };
    Choice best{0, 33};
    const auto consider = [&](std::uint32_t start) {
        if (start < kLowestLoad || start + length > kMemoryTop) return;
        const auto s = static_cast<std::uint16_t>(start);
        const int apart = bitsApart(s, p.start) + bitsApart(static_cast<std::uint16_t>(s + span), p.end);
        if (apart < best.apart) best = {s, apart};
    };
    const Listing listing = parseListing(data.data(), length);
    const bool basic = listing.complete && looksTyped(listing);
    if (basic) consider(kBasicStart);
    consider(p.start);
    if (p.end >= span) consider(static_cast<std::uint32_t>(p.end - span));
    // A BASIC listing bears out its own start; other bytes only a header near the one read.
    if (shifted ? !basic || best.start != kBasicStart
                : best.apart == 0 || best.apart > (basic && best.start == kBasicStart ? 32 : kTurnedBits))
        return {};
    RepairedHeader r{true, p};
    Program& q = r.program;
    q.syncBit = first - 8 * (1 + kHeaderBytes);  // the memory's first bit where the header's cells say
    q.start = best.start;
    q.end = static_cast<std::uint16_t>(best.start + span);
    q.type = q.start == kBasicStart ? ProgramType::Basic : ProgramType::MachineCode;
    q.memory.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    q.checksumArrived = true;
    q.checksumStored = data[length];
    q.endBit = first + 8 * (length + 1);
    checkProgram(q);
    return r;
}

}  // namespace

RepairedHeader repairHeader(const Program& p, const BitView& bits, std::size_t cellsEnd) {
    if (p.headerBytes < kHeaderBytes || p.status == ProgramStatus::Good) return {};
    const std::size_t first = p.syncBit + 8 * (1 + kHeaderBytes);
    if (cellsEnd > bits.count) cellsEnd = bits.count;
    for (const int shift : {0, -1, 1, -2, 2, -3, 3}) {
        if (shift < 0 && p.syncBit < static_cast<std::size_t>(-shift)) continue;
        const RepairedHeader r = fitAt(p, bits, static_cast<std::size_t>(static_cast<long>(first) + shift), cellsEnd, shift != 0);
        if (r.found) return r;
    }
    return {};
}
