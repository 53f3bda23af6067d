// Level II and Model III programs on a tape, as the bytes after the sync
// byte hold them. There is no header of addresses as Level I has; the first
// bytes say what follows:
// - tokenized BASIC: 0xD3 0xD3 0xD3 and a one-byte name, then lines, each a
//   next-line pointer and a line number (low byte first), tokens and text,
//   and 0x00; a pointer of 0x0000 ends the program. No checksum: the
//   pointers chain from where the program was linked, the line numbers rise
//   and every token is one the ROM knows.
// - SYSTEM (machine code): 0x55 and a 6-byte name, then blocks, each 0x3C,
//   a length (0: 256), a load address (low byte first), the data and a
//   checksum of the address bytes and the data; then 0x78 and the entry.
// - EDTASM source: 0xD3 and a 6-byte name, then lines, each 5 digits with
//   the high bit set, a blank, the text and 0x0D; 0x1A ends it.
// - anything else is data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr std::uint8_t kBasicMark = 0xD3;   // three of them begin BASIC; one, EDTASM source
constexpr std::uint8_t kSystemMark = 0x55;  // begins a SYSTEM tape
constexpr std::uint8_t kBlockMark = 0x3C;   // begins each SYSTEM block
constexpr std::uint8_t kEntryMark = 0x78;   // the entry address follows
constexpr std::uint8_t kSourceEnd = 0x1A;   // ends EDTASM source
constexpr std::uint8_t kSourceLineEnd = 0x0D;
constexpr std::size_t kSystemNameBytes = 6;
constexpr std::size_t kSourceNameBytes = 6;
constexpr std::size_t kSourceNumberDigits = 5;
// Where BASIC programs are linked: a Model I's, a Model III's.
constexpr std::uint16_t kModel1BasicStart = 0x42E9;
constexpr std::uint16_t kModel3BasicStart = 0x43E9;
// The highest line number the ROM takes.
constexpr unsigned kLevel2MostLine = 65529;

enum class Level2Type { Basic, System, Edtasm, Data };

// Problems in the order they are found.
enum class Level2Status { Good, CutShort, BadChecksum, BadStructure };

struct Level2Line {
    std::uint16_t number = 0;
    std::vector<std::uint8_t> text;  // tokens and text, without the 0x00
};

struct SystemBlock {
    std::uint16_t address = 0;
    std::size_t length = 0;          // announced: 1 to 256
    std::size_t at = 0;              // its 0x3C's offset after the sync byte
    bool arrived = false;            // its data and checksum all came
    std::uint8_t stored = 0, computed = 0;
};

struct Level2Program {
    Level2Type type = Level2Type::Data;
    Level2Status status = Level2Status::CutShort;
    std::string name;             // as stored, trailing blanks kept
    std::size_t bytes = 0;        // taken after the sync byte (all of them for data)
    std::size_t breakAt = 0;      // offset after the sync byte where it goes wrong (cut short: where the bytes stop)
    std::string problem;          // what goes wrong there; empty when good
    // BASIC
    std::uint16_t loadAt = 0;     // where its lines were linked
    std::vector<Level2Line> lines;
    // SYSTEM
    std::vector<SystemBlock> blocks;
    long entry = -1;
    // EDTASM
    std::vector<std::string> source;  // each line "NNNNN TEXT" as stored, high bits cleared
};

// The program that `count` bytes after a sync byte begin: as far as it
// goes, or to the first place its structure breaks.
Level2Program readLevel2Program(const std::uint8_t* bytes, std::size_t count);

// A block a SYSTEM tape loads: 1 to 256 bytes at an address.
struct SystemLoad {
    std::uint16_t address;
    std::vector<std::uint8_t> data;
};

// The bytes of a SYSTEM tape named `name` (6 bytes, padded with blanks):
// each block with its checksum, then the entry address.
std::vector<std::uint8_t> systemBytes(const std::string& name, const std::vector<SystemLoad>& blocks, std::uint16_t entry);

// The bytes of a BASIC program (its marks and name, lines, end), linked at `loadAt`.
std::vector<std::uint8_t> level2BasicBytes(char name, const std::vector<Level2Line>& lines, std::uint16_t loadAt);
