/*
 * Puts a program that has been read into words: its type, its status, the addresses it covers and
 * its listing. Everything comes from the fields of Level2Program, which must be filled in already,
 * and nothing here changes them. The status is taken as it stands; only the block to name for a
 * bad checksum is searched for again, by comparing stored and computed sums.
 */
#include "level2/words.h"

#include <algorithm>

#include "text/numbers.h"
#include "level2/listing.h"

namespace {

constexpr std::size_t kBasicHead = 4;  // D3 D3 D3 and the name

}  // namespace

const char* level2TypeText(Level2Type t, bool json) {
    switch (t) {
        case Level2Type::Basic: return json ? "basic" : "BASIC";
        case Level2Type::System: return json ? "system" : "SYSTEM";
        case Level2Type::Edtasm: return json ? "edtasm" : "EDTASM";
        case Level2Type::Data: return "data";
    }
    return "data";
}

// The key goes by the status alone: BadStructure gives "bad listing" for a SYSTEM tape as well.
const char* level2StatusKey(Level2Status s) {
    switch (s) {
        case Level2Status::Good: return "good";
        case Level2Status::CutShort: return "cut short";
        case Level2Status::BadChecksum: return "bad checksum";
        case Level2Status::BadStructure: return "bad listing";
    }
    return "";
}

namespace {

// The first bad block, counted from 1, or 0.
std::size_t badBlock(const Level2Program& p) {
    // A block that did not fully arrive is passed over, since its checksum may be missing.
    for (std::size_t i = 0; i < p.blocks.size(); ++i)
        if (p.blocks[i].arrived && p.blocks[i].stored != p.blocks[i].computed) return i + 1;
    return 0;
}

}  // namespace

std::string level2StatusText(const Level2Program& p) {
    switch (p.status) {
        case Level2Status::Good:
            switch (p.type) {
                case Level2Type::Basic: return "lines consistent (no checksum on tape)";
                case Level2Type::System: return "checksums OK";
                case Level2Type::Edtasm: return "source complete (no checksum on tape)";
                case Level2Type::Data: return "nothing on the tape checks them";
            }
            break;
        case Level2Status::CutShort:
            return "cut short (the bytes stop at byte " + countText(p.breakAt) + ")";
        case Level2Status::BadChecksum: {
            const std::size_t b = badBlock(p);
            // `b` counts from 1 for the reader, so the block itself is at b - 1; BadChecksum must
            // therefore come with a block whose sums differ.
            return "checksum BAD in block " + std::to_string(b) + " at " + hexText(p.blocks[b - 1].address, 4);
        }
        case Level2Status::BadStructure:
            return "structure BAD at byte " + countText(p.breakAt) + " (" + p.problem + ")";
    }
    return "";
}


// For BASIC only: the marks and the name are on the tape but not in memory. Fewer than 4 bytes
// give 0, not a wrapped-round size.
std::size_t level2MemoryBytes(const Level2Program& p) { return p.bytes > kBasicHead ? p.bytes - kBasicHead : 0; }

std::string level2Addresses(const Level2Program& p) {
    // The second address is the one after the last byte: 100 bytes linked at 42E9 leave 96 in
    // memory and give 42E9-4349.
    if (p.type == Level2Type::Basic) return hexText(p.loadAt, 4) + "-" + hexText(static_cast<unsigned>(p.loadAt + level2MemoryBytes(p)), 4);
    // Blocks may come in any order, so the lowest start and the highest end are sought: 256 bytes
    // at 5000 and 16 at 4800 give 4800-5100. Gaps between blocks do not show.
    unsigned low = 0xFFFF, high = 0;
    for (const SystemBlock& b : p.blocks) {
        low = std::min<unsigned>(low, b.address);
        high = std::max<unsigned>(high, b.address + static_cast<unsigned>(b.length));
    }
    // Without blocks, as for EDTASM source and data, the starting values mean nothing, so the text
    // is empty.
    return p.blocks.empty() ? "" : hexText(low, 4) + "-" + hexText(high, 4);
}


// One string for each line, in stored order; SYSTEM tapes and data have no lines and give an empty
// list.
std::vector<std::string> level2Listing(const Level2Program& p) {
    std::vector<std::string> out;
    if (p.type == Level2Type::Basic)
        for (const Level2Line& l : p.lines) out.push_back(level2LineText(l));
    if (p.type == Level2Type::Edtasm)
        for (const std::string& l : p.source) out.push_back(edtasmLineText(l));
    return out;
}
