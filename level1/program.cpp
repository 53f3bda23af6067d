#include "level1/program.h"

#include "tape/sync_framer.h"

bool addressesFit(std::uint16_t start, std::uint16_t end) {
    return start >= kLowestLoad && end > start && end <= kMemoryTop;
}

long entryAddress(const Program& p) {
    // The vector is stored low byte first, unlike the addresses in the tape header.
    if (p.start != kEntryVectorStart || p.memory.size() < 2) return -1;
    return p.memory[0] | p.memory[1] << 8;
}

Program readProgram(const BitView& bits, std::size_t syncBit) {
    Program p;
    p.syncBit = syncBit;
    std::size_t at = syncBit + 8;
    // Only whole bytes are read, so up to seven bits at the end stay unused and endBit cannot pass
    // bits.count.
    auto more = [&] { return at + 8 <= bits.count; };
    std::uint8_t header[kHeaderBytes] = {};
    while (p.headerBytes < kHeaderBytes && more()) {
        header[p.headerBytes++] = byteAt(bits, at);
        at += 8;
    }
    p.start = static_cast<std::uint16_t>(header[0] << 8 | header[1]);
    p.end = static_cast<std::uint16_t>(header[2] << 8 | header[3]);
    p.endBit = at;
    if (p.headerBytes < kHeaderBytes) {
        p.status = ProgramStatus::CutShort;
        return p;
    }
    // Checked before the length is used, since an end at or below the start gives no usable
    // length.
    if (!addressesFit(p.start, p.end)) {
        p.status = ProgramStatus::NotAProgram;
        return p;
    }
    p.type = p.start == kBasicStart ? ProgramType::Basic : ProgramType::MachineCode;

    const std::size_t length = programLength(p);
    p.memory.reserve(length);
    while (p.memory.size() < length && more()) {
        p.memory.push_back(byteAt(bits, at));
        at += 8;
    }
    // A byte counts as the checksum only when all the memory came before it.
    if (p.memory.size() == length && more()) {
        p.checksumArrived = true;
        p.checksumStored = byteAt(bits, at);
        at += 8;
    }
    p.endBit = at;
    checkProgram(p);
    return p;
}

void checkProgram(Program& p) {
    unsigned sum = 0;
    for (std::uint8_t b : p.memory) sum += b;
    // The checksum brings the sum to zero modulo 256: a sum of 1F0 gives 10.
    p.checksumComputed = static_cast<std::uint8_t>(-sum);
    if (p.type == ProgramType::Basic) p.listing = parseListing(p.memory.data(), p.memory.size());
    // The first failure decides: an incomplete listing is named only when the checksum matches,
    // though the listing is parsed either way.
    if (!p.checksumArrived) p.status = ProgramStatus::CutShort;
    else if (p.checksumStored != p.checksumComputed) p.status = ProgramStatus::BadChecksum;
    else if (p.type == ProgramType::Basic && !p.listing.complete) p.status = ProgramStatus::BadListing;
    else p.status = ProgramStatus::Good;
}

ProgramHunt findPrograms(const BitView& bits, bool fromImageStart) {
    ProgramHunt hunt;
    std::vector<Program>& found = hunt.programs;
    std::size_t from = 0;
    while (from + 8 <= bits.count) {
        // Zero bits in a row before each place, counted from `from`.
        std::size_t zeros = 0;
        std::size_t sync = bits.count;
        unsigned shift = 0;
        std::size_t zerosAt[8] = {};  // zero run before each of the last eight bits
        for (std::size_t i = from; i < bits.count; ++i) {
            const unsigned b = bitAt(bits, i);
            // A ring of eight is enough: when bit i completes the pattern, the entry for bit i - 7
            // has not yet been overwritten.
            zerosAt[i % 8] = zeros;
            zeros = b ? 0 : zeros + 1;
            shift = (shift << 1 | b) & 0xFF;
            if (i < from + 7 || shift != kSyncByte) continue;
            const std::size_t first = i - 7;
            const std::size_t before = zerosAt[first % 8];
            // Zeros are counted from `from`, so `before == first` holds only in the first round
            // with nothing but zeros ahead, even none at all.
            if (before >= kLeaderBits || (fromImageStart && before == first)) {
                sync = first;
                break;
            }
        }
        if (sync == bits.count) break;
        // Set only when a further sync byte was really found beyond the limit.
        if (found.size() == kMostPrograms) {
            hunt.stoppedEarly = true;
            break;
        }
        found.push_back(readProgram(bits, sync));
        const Program& p = found.back();
        // After a bad program the search resumes right behind its sync byte, so one that starts
        // within its supposed length is still found.
        from = p.status == ProgramStatus::Good ? p.endBit : sync + 8;
    }
    return hunt;
}

std::size_t firstSyncPattern(const BitView& bits) {
    unsigned shift = 0;
    for (std::size_t i = 0; i < bits.count; ++i) {
        shift = (shift << 1 | bitAt(bits, i)) & 0xFF;
        if (i >= 7 && shift == kSyncByte) return i - 7;
    }
    return bits.count;
}

std::vector<std::uint8_t> programImage(const Program& p) { return programTape(p, kImageLeaderBytes); }

Program loadedProgram(std::uint16_t start, const std::vector<std::uint8_t>& memory) {
    Program p;
    p.start = start;
    p.end = static_cast<std::uint16_t>(start + memory.size());
    p.headerBytes = kHeaderBytes;
    p.type = start == kBasicStart ? ProgramType::Basic : ProgramType::MachineCode;
    p.memory = memory;
    p.checksumArrived = true;
    // The first check computes the checksum, which is then stored as if it had arrived; the second
    // sets the status from the matching pair.
    checkProgram(p);
    p.checksumStored = p.checksumComputed;
    checkProgram(p);
    return p;
}

std::vector<std::uint8_t> programTape(const Program& p, std::size_t leaderBytes) {
    std::vector<std::uint8_t> image(leaderBytes, 0);
    image.push_back(kSyncByte);
    const unsigned start = p.start, end = p.end;
    const unsigned header[kHeaderBytes] = {start >> 8, start & 0xFF, end >> 8, end & 0xFF};
    // Only the header bytes that arrived are written, and below the stored checksum rather than
    // the computed one, so a damaged program keeps its damage.
    for (std::size_t i = 0; i < p.headerBytes; ++i) image.push_back(static_cast<std::uint8_t>(header[i]));
    image.insert(image.end(), p.memory.begin(), p.memory.end());
    if (p.checksumArrived) image.push_back(p.checksumStored);
    return image;
}
