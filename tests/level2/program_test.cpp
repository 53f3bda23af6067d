// Level II programs from the bytes after the sync byte: tokenized BASIC
// whose pointers chain, SYSTEM blocks and their checksums, EDTASM source;
// every way each breaks is found where it breaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level2/cmd_file.h"
#include "level2/listing.h"
#include "level2/program.h"
#include "level2/tokens.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Tokenizes each typed text and keeps its number as given. Nothing is sorted or renumbered here,
// so callers must list the lines in rising order.
std::vector<Level2Line> lines(const std::vector<std::pair<std::uint16_t, std::string>>& typed) {
    std::vector<Level2Line> out;
    for (const auto& [number, text] : typed) out.push_back({number, tokenizeLine(text)});
    return out;
}

// CLS is stored as one token byte. The tests index these lines by position, and offsets into the
// saved bytes are worked out from the first one, so adding or reordering lines moves them.
const std::vector<Level2Line> kLines = lines({{10, "CLS"}, {20, "FOR I=1 TO 10:PRINT I;:NEXT"}, {30, "GOTO 10"}});

// The same lines are saved at two start addresses. The pointers between lines are absolute, so the
// reader has to work out loadAt from the program itself: the caller passes only the bytes and
// their count.
TEST(Level2Program, BasicLinkedWhereverItWasSaved) {
    for (const std::uint16_t at : {kModel1BasicStart, kModel3BasicStart}) {
        const Bytes b = level2BasicBytes('A', kLines, at);
        const Level2Program p = readLevel2Program(b.data(), b.size());
        EXPECT_EQ(p.type, Level2Type::Basic);
        EXPECT_EQ(p.status, Level2Status::Good) << p.problem;
        EXPECT_EQ(p.name, "A");
        EXPECT_EQ(p.loadAt, at);
        EXPECT_EQ(p.bytes, b.size());
        ASSERT_EQ(p.lines.size(), 3u);
        EXPECT_EQ(level2LineText(p.lines[1]), "20 FOR I=1 TO 10:PRINT I;:NEXT");
        // Bytes after the end are not the program's.
        Bytes more = b;
        // The reported size must stay that of the program alone, which shows that the reader stops
        // at the program's own end and not at the end of the buffer.
        more.insert(more.end(), {1, 2, 3});
        EXPECT_EQ(readLevel2Program(more.data(), more.size()).bytes, b.size());
    }
}

TEST(Level2Program, BasicBreaksWhereItsStructureDoes) {
    const Bytes good = level2BasicBytes('A', kLines, kModel1BasicStart);
    // Four header bytes, then the first line: two bytes of pointer, two of line number, the text
    // and one end byte. With CLS as a single byte this gives 4 + 4 + 1 + 1 = 10. From there, +2 is
    // the low byte of the second line's number and +4 its first text byte.
    const std::size_t second = 4 + 4 + kLines[0].text.size() + 1;  // the second line's pointer
    // Each case changes one byte. Writing 5 over the low byte of line number 20 makes it fall
    // below 10. A bad pointer or number is placed at the start of its line, a bad token at the
    // byte itself.
    const struct {
        const char* name;
        std::size_t at;
        std::uint8_t value;
        Level2Status status;
        std::size_t breakAt;
    } cases[] = {
        {"a pointer one off", second, static_cast<std::uint8_t>(good[second] + 1), Level2Status::BadStructure, second},
        {"line numbers falling", second + 2, 5, Level2Status::BadStructure, second},
        {"a byte that is no token", second + 4, 0xFC, Level2Status::BadStructure, second + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = good;
        b[c.at] = c.value;
        const Level2Program p = readLevel2Program(b.data(), b.size());
        EXPECT_EQ(p.status, c.status);
        EXPECT_EQ(p.breakAt, c.breakAt);
        EXPECT_FALSE(p.problem.empty());
    }
    // Cut anywhere, it is cut short, never good.
    for (std::size_t n = 4; n < good.size(); ++n) {
        // The prefixes run from the bare four-byte header to one byte short of the whole.
        const Level2Program p = readLevel2Program(good.data(), n);
        EXPECT_EQ(p.status, Level2Status::CutShort) << n;
    }
    // Bytes from 0xFC up stand in quotes as typed.
    const std::vector<Level2Line> quoted = {{10, {0xB2, '"', 0xFF, '"'}}};
    // The line is given as stored bytes, past the tokenizer. The 0xFC refused above stood outside
    // quotes, so the reader has to keep track of quotes to accept 0xFF here.
    const Bytes q = level2BasicBytes('Q', quoted, kModel1BasicStart);
    EXPECT_EQ(readLevel2Program(q.data(), q.size()).status, Level2Status::Good);
}

// The name is fixed at six characters. With the mark byte it makes a header of 7 bytes, which the
// offsets below count on.
Bytes systemTape(const std::vector<SystemLoad>& blocks, std::uint16_t entry) { return systemBytes("GALAXY", blocks, entry); }

TEST(Level2Program, SystemBlocksAndTheirChecksums) {
    // The second block starts where the first one ends: 0x5200 + 3 = 0x5203.
    const Bytes b = systemTape({{0x5200, {0x3E, 0x01, 0xC9}}, {0x5203, Bytes(200, 0xAA)}}, 0x5200);
    const Level2Program p = readLevel2Program(b.data(), b.size());
    EXPECT_EQ(p.type, Level2Type::System);
    EXPECT_EQ(p.status, Level2Status::Good) << p.problem;
    EXPECT_EQ(p.name, "GALAXY");
    EXPECT_EQ(p.entry, 0x5200);
    EXPECT_EQ(p.bytes, b.size());
    ASSERT_EQ(p.blocks.size(), 2u);
    EXPECT_EQ(p.blocks[1].address, 0x5203);
    EXPECT_EQ(p.blocks[1].length, 200u);
    // A wrong byte in the second block: that block's checksum, the rest read on.
    Bytes bad = b;
    // After the 7 header bytes, the first block takes 4 bytes ahead of its data, 3 of data and 1
    // of checksum, so the second starts at 15. Past its own 4 bytes, 10 more reach a data byte at
    // 29, which turns from 0xAA to 0xBA.
    bad[7 + 4 + 3 + 1 + 4 + 10] ^= 0x10;
    const Level2Program q = readLevel2Program(bad.data(), bad.size());
    EXPECT_EQ(q.status, Level2Status::BadChecksum);
    // The break is the start of the failing block, 15, not the changed byte at 29.
    EXPECT_EQ(q.breakAt, 7 + 4 + 3 + 1u);
    EXPECT_TRUE(q.blocks[0].stored == q.blocks[0].computed);
    EXPECT_FALSE(q.blocks[1].stored == q.blocks[1].computed);
    // The entry address follows the last block, so finding it shows that a bad checksum did not
    // stop the reading.
    EXPECT_EQ(q.entry, 0x5200);
    // A length of 0 is 256 bytes.
    const Bytes full = systemTape({{0x6000, Bytes(256, 1)}}, 0x6000);
    const Level2Program f = readLevel2Program(full.data(), full.size());
    EXPECT_EQ(f.status, Level2Status::Good);
    EXPECT_EQ(f.blocks[0].length, 256u);
    // Here even the mark byte alone must count as a SYSTEM tape cut short, so the prefixes start
    // at 1.
    for (std::size_t n = 1; n < b.size(); ++n) EXPECT_EQ(readLevel2Program(b.data(), n).status, Level2Status::CutShort) << n;
}

TEST(Level2Program, EdtasmSourceAndData) {
    // A mark byte and a name padded with blanks to six characters. The reader hands the name back
    // with its blanks.
    Bytes b{kBasicMark, 'P', 'R', 'O', 'G', ' ', ' '};
    for (const char* line : {"00100 \tORG\t7000H", "00110 \tEND"}) {
        // The five digits of a line number are stored with the high bit set, '0' as 0xB0, and the
        // rest of the line as plain text. Each line above must therefore begin with exactly five
        // digits.
        for (int k = 0; k < 5; ++k) b.push_back(static_cast<std::uint8_t>(line[k] | 0x80));
        for (const char* c = line + 5; *c; ++c) b.push_back(static_cast<std::uint8_t>(*c));
        b.push_back(kSourceLineEnd);
    }
    b.push_back(kSourceEnd);
    const Level2Program p = readLevel2Program(b.data(), b.size());
    EXPECT_EQ(p.type, Level2Type::Edtasm);
    EXPECT_EQ(p.status, Level2Status::Good) << p.problem;
    EXPECT_EQ(p.name, "PROG  ");
    ASSERT_EQ(p.source.size(), 2u);
    // The digits come back without their high bits, and the tabs are kept.
    EXPECT_EQ(p.source[0], "00100 \tORG\t7000H");
    EXPECT_EQ(p.bytes, b.size());
    // Offset 7 is the first digit after the mark and the six-character name, so 0xB0 becomes 0x30.
    b[7] = '0';  // a digit without its high bit
    EXPECT_EQ(readLevel2Program(b.data(), b.size()).status, Level2Status::BadStructure);
    // Bytes that open with none of the known marks are plain data, and all of them are counted.
    const Bytes data{1, 2, 3, 4};
    const Level2Program d = readLevel2Program(data.data(), data.size());
    EXPECT_EQ(d.type, Level2Type::Data);
    EXPECT_EQ(d.bytes, 4u);
}

TEST(Level2Listing, EveryTokenInAndOut) {
    for (unsigned t = kFirstToken; t <= kLastToken; ++t) {
        const std::string word(tokenWord(static_cast<std::uint8_t>(t)));
        SCOPED_TRACE(word);
        const std::vector<std::uint8_t> stored = tokenizeLine(word);
        ASSERT_FALSE(stored.empty());
        // Only the last byte is compared, because some words store others before their token: ELSE
        // is 0x3A 0x95, and the apostrophe is 0x3A 0x93 0xFB. The listing has to hide these again.
        EXPECT_EQ(stored.back(), t);
        EXPECT_EQ(level2LineText({10, stored}), "10 " + word);
    }
    EXPECT_TRUE(tokenWord(0xFC).empty());
}

TEST(Level2Listing, AsTheRomStoresAndListsIt) {
    // Only the question mark lists differently from what was typed. Words in quotes, after REM, or
    // in DATA up to its colon stay letters, while TOTAL loses its first two letters to the token
    // for TO, 0xBD. A typed \x80 is stored as one byte and listed as \x80 again.
    const struct {
        const char* typed;
        std::vector<std::uint8_t> stored;
        const char* listed;
    } cases[] = {
        {"? \"HI\"", {0xB2, ' ', '"', 'H', 'I', '"'}, "PRINT \"HI\""},
        {"IF A THEN 10 ELSE 20", {0x8F, ' ', 'A', ' ', 0xCA, ' ', '1', '0', ' ', 0x3A, 0x95, ' ', '2', '0'},
         "IF A THEN 10 ELSE 20"},
        {"CLS ' NOTE", {0x84, ' ', 0x3A, 0x93, 0xFB, ' ', 'N', 'O', 'T', 'E'}, "CLS ' NOTE"},
        {"TOTAL=1", {0xBD, 'T', 'A', 'L', 0xD5, '1'}, "TOTAL=1"},
        {"PRINT \"TO\"", {0xB2, ' ', '"', 'T', 'O', '"'}, "PRINT \"TO\""},
        {"REM PRINT", {0x93, ' ', 'P', 'R', 'I', 'N', 'T'}, "REM PRINT"},
        {"DATA TO,\"A:B\":PRINT", {0x88, ' ', 'T', 'O', ',', '"', 'A', ':', 'B', '"', ':', 0xB2}, "DATA TO,\"A:B\":PRINT"},
        {"A=B*2^3", {'A', 0xD5, 'B', 0xCF, '2', '^', '3'}, "A=B*2^3"},
        {"PRINT \"\\x80\\x1B\"", {0xB2, ' ', '"', 0x80, 0x1B, '"'}, "PRINT \"\\x80\\x1B\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(tokenizeLine(c.typed), c.stored);
        EXPECT_EQ(level2LineText({10, c.stored}), std::string("10 ") + c.listed);
    }
}

}  // namespace

// A /CMD file becomes a SYSTEM tape only where the ROM can load each block:
// video memory and RAM, 3C00 to FFFF; a record that is not whole is refused.
TEST(Level2CmdFile, EveryBlockWhereTheMachineCanLoadIt) {
    const auto cmd = [](std::uint16_t at, std::size_t length) {
        // The length byte also counts the two address bytes. For 0xFE data bytes the sum is 256,
        // which the cast stores as 0, so that case also checks that 0 is read as 256.
        std::vector<std::uint8_t> out{kCmdLoad, static_cast<std::uint8_t>(length + 2), static_cast<std::uint8_t>(at),
                                      static_cast<std::uint8_t>(at >> 8)};
        out.insert(out.end(), length, 0x76);
        for (const std::uint8_t b : {kCmdTransfer, std::uint8_t{2}, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8)})
            out.push_back(b);
        return out;
    };
    // The cases sit at both ends of the range. 254 bytes from FF00 end at FFFD and fit, while 100
    // bytes from FFC0 run 36 past FFFF although their start is in range.
    const struct {
        std::uint16_t at;
        std::size_t length;
        const char* error;  // empty: written
    } cases[] = {
        {0x3C00, 100, ""},
        {0xFF00, 0xFE, ""},
        {0x3000, 100, "a load record at 3000 of 100 bytes lies outside the machine's memory (3C00 to FFFF): the ROM cannot load it"},
        {0xFFC0, 100, "a load record at FFC0 of 100 bytes lies outside the machine's memory (3C00 to FFFF): the ROM cannot load it"},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::vector<std::uint8_t> tape = systemFromCmd(cmd(c.at, c.length), "PROG", error);
        EXPECT_EQ(error, c.error) << std::hex << c.at;
        // A tape comes back exactly when no error is expected, so a refused file must yield no
        // partial tape.
        EXPECT_EQ(tape.empty(), *c.error != 0) << std::hex << c.at;
    }
    std::string error;
    // The length of 10 promises two address bytes and eight of data, but only four bytes follow.
    // The error gives the offset where the record starts, not where the bytes run out.
    EXPECT_TRUE(systemFromCmd({kCmdLoad, 10, 0x00, 0x70, 1, 2}, "PROG", error).empty());
    EXPECT_EQ(error, "a record cut short at byte 0");
}
