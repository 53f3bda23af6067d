/*
 * Checks the way from a raw command line to the two file paths: the program name is cut off, the
 * tail is split into an input and an output name, and default extensions are filled in. The parts
 * split from the input path feed the output path when no output name is given. Path functions take
 * a predicate for lead bytes, so the same bytes can be tested under a single-byte code page and
 * under Shift-JIS. Joining arguments into a tail is checked by splitting the result again.
 */
#include "paths/command_line.h"

#include <gtest/gtest.h>

#include "tests/paths/dbcs_cases.h"

namespace {

// Stands for a single-byte code page: every backslash, slash and dot counts as itself.
bool noLeadBytes(unsigned char) { return false; }

// The count tells a missing argument from an empty one: tape alone and in.wav followed by "" both
// leave outFile empty, but count 1 and 2.
struct TailCase {
    const char* tail;
    int count;
    const char* inFile;
    const char* outFile;
};

// At most two arguments are kept and counted. A quote opens a quoted argument only at its start,
// and the closing quote ends it even with no blank after it, so "a b"c gives two.
TEST(SplitArguments, CutsTheTailAsTheShellHandsItOver) {
    const TailCase cases[] = {
        {"", 0, "", ""},
        {" \t  ", 0, "", ""},
        {"tape", 1, "tape", ""},
        {"  tape\t", 1, "tape", ""},
        {"\"C:\\My Tapes\\side 1.wav\"", 1, "C:\\My Tapes\\side 1.wav", ""},
        {"in.wav out", 2, "in.wav", "out"},
        {"a b c", 2, "a", "b"},
        {"a\tb", 2, "a", "b"},
        {"\"a b\"c", 2, "a b", "c"},
        {"in.wav \"\"", 2, "in.wav", ""},
        {"\"\"", 1, "", ""},
        {"\"never closed", 1, "never closed", ""},
        {"ab\"cd\" x", 2, "ab\"cd\"", "x"},  // a quote inside an argument is ordinary
        {"a\nb", 1, "a\nb", ""},           // only space and tab are blanks
    };
    for (const TailCase& c : cases) {
        SCOPED_TRACE(c.tail);
        const Arguments args = splitArguments(c.tail);
        EXPECT_EQ(args.count, c.count);
        EXPECT_EQ(args.inFile, c.inFile);
        EXPECT_EQ(args.outFile, c.outFile);
    }
}

struct PathCase {
    const char* inFile;
    const char* outFile;  // nullptr: none given
    const char* inputPath;
    const char* outputPath;
};

// A bare final dot counts as an extension, so the input tape. stays as it is, while the derived
// output replaces the dot and becomes tape.CAS. A dot in a directory name does not count.
TEST(ComposePaths, AddsDefaultExtensionsOnlyWhereNoneIsGiven) {
    const PathCase cases[] = {
        {"tape", nullptr, "tape.WAV", "tape.CAS"},
        {"C:\\tapes\\side1.wav", nullptr, "C:\\tapes\\side1.wav", "C:\\tapes\\side1.CAS"},
        {"in.wav", "out", "in.wav", "out.CAS"},
        {"in.wav", "out.bin", "in.wav", "out.bin"},
        {"tapes.old\\side2", nullptr, "tapes.old\\side2.WAV", "tapes.old\\side2.CAS"},
        {"dir.x/side2", nullptr, "dir.x/side2.WAV", "dir.x/side2.CAS"},
        {"in.wav", "", "in.wav", ".CAS"},
        {"", nullptr, ".WAV", ".CAS"},
        {"tape.", nullptr, "tape.", "tape.CAS"},
        {"side1.cas", nullptr, "side1.cas", "side1.CAS"},
        {"D:tape", nullptr, "D:tape.WAV", "D:tape.CAS"},
        {"/tmp/a.b.wav", "/out/x.y.z", "/tmp/a.b.wav", "/out/x.y.z"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.inFile);
        const InputPath in = composeInputPath(c.inFile, noLeadBytes);
        EXPECT_EQ(in.inputPath, c.inputPath);
        const std::string out = c.outFile ? c.outFile : "";
        // A null pointer means no output name, and the input's parts are used. An empty name is
        // still a name and becomes .CAS.
        EXPECT_EQ(composeOutputPath(in.parts, c.outFile ? &out : nullptr, noLeadBytes), c.outputPath);
    }
}

TEST(SplitPath, GivesTheFourParts) {
    // Only the last dot starts the extension, and the directory keeps its separators at both ends,
    // so joining the four parts restores the path exactly.
    const PathParts p = splitPath("C:\\tapes.old/side 1.tape.wav", noLeadBytes);
    EXPECT_EQ(p.drive, "C:");
    EXPECT_EQ(p.directory, "\\tapes.old/");
    EXPECT_EQ(p.baseName, "side 1.tape");
    EXPECT_EQ(p.extension, ".wav");
    EXPECT_EQ(joinPath(p), "C:\\tapes.old/side 1.tape.wav");
}

TEST(SplitPath, DoubleByteTrailBytesAreNeverSeparatorsOrDots) {
    for (const DbcsCase& c : kDbcsCases) {
        SCOPED_TRACE(c.path);
        const PathParts p = splitPath(c.path, shiftJisLeadByte);
        EXPECT_EQ(p.directory, c.directory);
        EXPECT_EQ(p.baseName, c.baseName);
        EXPECT_EQ(p.extension, c.extension);
        EXPECT_EQ(joinPath(p), c.path);
    }
    // In a single-byte code page the same bytes split differently.
    const PathParts single = splitPath("C:\\\x95\\dir\\tape\x81.", noLeadBytes);
    EXPECT_EQ(single.directory, "\\\x95\\dir\\");
    // Under Shift-JIS the dot is the trail byte of 0x81 and the extension is empty. The directory
    // comes out the same either way.
    EXPECT_EQ(single.extension, ".");
    EXPECT_EQ(composeInputPath("\x95\\tape", shiftJisLeadByte).inputPath, "\x95\\tape.WAV");
}

TEST(JoinCommandTail, QuotesEmptyArgumentsAndThoseWithBlanks) {
    const char* args[] = {"my tape.wav", "", "a\tb", "plain"};
    // Without its quotes the empty argument would vanish and the third would move up into second
    // place.
    const std::string tail = joinCommandTail(4, args);
    EXPECT_EQ(tail, "\"my tape.wav\" \"\" \"a\tb\" plain");
    const Arguments split = splitArguments(tail);
    EXPECT_EQ(split.inFile, "my tape.wav");
    EXPECT_EQ(split.outFile, "");
    EXPECT_EQ(split.count, 2);
    EXPECT_EQ(joinCommandTail(0, args), "");
}

// Line ends after the name are skipped too, although splitArguments takes them as ordinary
// characters. Quotes around the arguments stay in the tail for it to handle.
TEST(CommandTailOf, LeavesOffTheProgramNameAndTheBlanksAfterIt) {
    const struct {
        const char* commandLine;
        const char* tail;
    } cases[] = {
        {"\"C:\\Program Files\\tapewren.exe\" \"my tape.wav\"", "\"my tape.wav\""},
        {"tapewren.exe   tape out", "tape out"},
        {"tapewren.exe\t\r\n tape", "tape"},
        {"tapewren.exe", ""},
        {"\"tapewren.exe\"", ""},
        {"\"tapewren.exe\"tape", "tape"},          // the name ends at its closing quote
        {"\"unclosed name", ""},
        // UTF-8 and Shift-JIS names: bytes from 0x80 up are never blanks.
        {"tapewren.exe \xd0\x9a\xd0\xb0.wav", "\xd0\x9a\xd0\xb0.wav"},
        {"\xe3\x83\x86.exe \x83\x65\x81\x5b\x83\x76.wav", "\x83\x65\x81\x5b\x83\x76.wav"},
        {"tapewren.exe \"\xce\x9a.wav\"", "\"\xce\x9a.wav\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        EXPECT_EQ(commandTailOf(c.commandLine), c.tail);
    }
}

}  // namespace
