// tapewren-check run as a user would: exit code, the report on standard
// output, errors on standard error, and the files --extract leaves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/files_after.h"
#include "tests/e2e/process.h"
#include "tests/support/aged_tape.h"
#include "tests/support/level1_tape.h"
#include "tests/support/side.h"
#include "wav/sound_file.h"

namespace {

// The constants from here to kClickedWav are built from one another, and namespace-scope constants
// in one file are initialised from top to bottom, so each has to stay below the ones it uses. The
// program is 20 characters of text in 26 bytes, which is why the reports give 4200-421A: the end
// address is one past the last byte.
const Bytes kHello = basicMemory({{10, "PRINT \"HELLO\""}, {20, "GOTO 10"}});
// Six bytes loaded at 4000, so the reports say 4000-4006. They add up to 186 hex; the low byte 86
// negated is 7A, the checksum the tape stores.
const Bytes kCode = {0x21, 0x00, 0x3C, 0x36, 0x2A, 0xC9};
const Bytes kHelloTape = level1Tape(0x4200, kHello);
const Bytes kCodeTape = level1Tape(0x4000, kCode);
// 11,025 Hz, 8 bits, mono. cases() depends on this when it rebuilds the WAV by hand: it takes one
// byte per sample and writes the same rate into the longer header.
const SynthFormat kFormat{11025, 8, 1};
const Bytes kHelloWav = waveFile(kFormat, synthesiseSamples(kHelloTape, kFormat));

// Two good programs and one with a byte changed, with silence and hiss between.
Bytes sideWav() {
    Bytes damaged = level1Tape(0x4000, kCode);
    // Skips 255 leader bytes, the sync byte and the four address bytes to reach the third program
    // byte, turning 3C into 7C. The stored checksum is left at 7A while the sum now gives 3A, the
    // two figures the expected reports quote.
    damaged[255 + 1 + 4 + 2] ^= 0x40;
    Side side;
    // This silence moves the first program from 0:08.1, its place in hello.wav, to 0:08.3.
    // Changing any length in this function shifts the times in the expected text.
    side.silence(0.2);
    side.program(kHelloTape);
    side.hiss(0.3, 7000, 1);
    side.program(damaged);
    side.silence(0.3);
    side.program(kCodeTape);
    return side.wav();
}
const Bytes kSideWav = sideWav();

// The hello program after a click far steeper than its pulses: the converter's
// one threshold misses every pulse.
Bytes clickedWav() {
    // One Playback supplies the rate and the pulse height for the tape, the click and the WAV, so
    // the three agree.
    const Playback p;
    Signal s = playTape(kHelloTape, p);
    // The factor 8 comes back in the expected reports as "8 × the pulses"; change both together.
    addClick(s, p.rate, 0.1, 8 * p.amplitude, 0.0003);
    return agedWav(s, p.rate);
}
const Bytes kClickedWav = clickedWav();

// Three cases build this anew and compare the times in the report word for word, so the hiss has
// to come out the same on each call.
Bytes noiseWav() {
    Side side;
    side.hiss(1.0, 9000, 2);
    return side.wav();
}

// The tail of a report line, from the two spaces after the position to the line end. It is a plain
// array, so the expected texts start with a std::string to make + join them.
const char kHelloLine[] = "  BASIC  4200-421A  26 bytes  2 lines  checksum OK\n";
const char kCodeLine[] = "  machine code  4000-4006  6 bytes  checksum OK\n";

// After a usage error: three lines, and where the rest is.
std::string usage() {
    // Run appends this to the reason when a case is a usage error, so the cases themselves hold
    // the reason alone.
    return "Usage: tapewren-check [options] FILE...\n"
           "Checks each TRS-80 program on a recording or CAS image, and gives back what\n"
           "it can. 'tapewren-check --help' lists the options.\n";
}

std::string helpStart() {
    // Run compares only this much of the --help output; the text after it may change without
    // touching the cases, within the limits ConsoleFit sets.
    return "Usage: tapewren-check [--list] [--extract DIR] [--json] [--exact] [--takes]\n"
           "                      [--html FILE] [--picture] FILE...\n";
}

// What a recording with no program says once recovery has run too.
const char kNoneRecovered[] =
    "; no recovery method found one either (threshold following the signal, threshold ignoring extreme pulses, "
    "full-width edges, smoothed against hiss, cell timing from the leader, click cut out, inverted polarity, all "
    "methods together, clock that coasts, pulses by their shape)";

// One run of the program: what lies in the scratch folder, the command line, and what must come
// out. The cases fill it by position, so a new field belongs at the end with a default, and a case
// that needs a late field writes {} for those before it.
struct Case {
    // Becomes the test's name through caseName; gtest refuses two tests of one name in a suite.
    const char* name;
    // Keys are paths below the scratch folder. A folder in such a path has to be listed in
    // `directories`, since Run makes those first.
    std::map<std::string, Bytes> files;
    std::vector<std::string> args;
    // As the cases have it: 0 when the programs found are good, recovered ones included; 1 when
    // one is bad or none is found; 2 when an argument, an input or an output fails. A 2 wins over
    // a 1.
    int exitCode;
    std::string out;
    std::string err;  // its first line when it holds the usage text
    // Need not name all that was written: the side case leaves out side-2-bad.cas, which only the
    // report line mentions.
    std::map<std::string, std::optional<Bytes>> after = {};  // nullopt: must not exist
    // Made one level at a time in the order given, so a parent would have to come before its
    // child.
    std::vector<std::string> directories = {};
    std::string input = {};                    // a file of `files` given as standard input
    std::vector<std::string> readOnly = {};    // folders made that take no file (run as nobody)
};

Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Builds the altered recordings first, then the table. The expected texts are compared whole, so a
// changed word, time or space in the program's report has to be changed here too.
std::vector<Case> cases() {
    const Bytes listing = textBytes("10 PRINT \"HELLO\"\n20 GOTO 10\n");
    // Only 16 bytes, ending at the name of a chunk with no size behind it. The report is the bare
    // complaint, with no recipe for converting it.
    const Bytes junkWav = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T'};
    // ffmpeg's default: a LIST chunk between fmt and data.
    Bytes listWav(kHelloWav.begin(), kHelloWav.begin() + 36);
    for (const char c : std::string("LIST\x04\x00\x00\x00INFO")) listWav.push_back(static_cast<std::uint8_t>(c));
    listWav.insert(listWav.end(), kHelloWav.begin() + 36, kHelloWav.end());
    // sox's 24-bit: WAVE_FORMAT_EXTENSIBLE, a fmt chunk of 40 bytes; the
    // hello samples, each 8-bit sample as the top byte of 24 bits.
    Bytes extensibleWav(kHelloWav.begin(), kHelloWav.begin() + 20);
    // The 20 bytes kept run up to and including the size of the fmt chunk; byte 16 is the low byte
    // of that size, which has to match the 40 bytes appended next.
    extensibleWav[16] = 40;
    const Bytes fmt40 = {0xFE, 0xFF, 1, 0, 0x11, 0x2B, 0, 0, 0x33, 0x81, 0, 0, 3, 0, 24, 0, 22, 0, 24, 0, 4, 0, 0, 0,
                         1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    extensibleWav.insert(extensibleWav.end(), fmt40.begin(), fmt40.end());
    // The synthesised WAV has a 44-byte header, and at 8 bits mono each byte after it is one
    // sample.
    const std::size_t helloSamples = kHelloWav.size() - 44;
    // Each one-byte sample grows to three bytes.
    const auto dataSize = static_cast<std::uint32_t>(3 * helloSamples);
    for (const char c : std::string("data")) extensibleWav.push_back(static_cast<std::uint8_t>(c));
    // WAV numbers are stored low byte first, so the shift goes up by 8 bits a turn.
    for (int i = 0; i < 4; ++i) extensibleWav.push_back(static_cast<std::uint8_t>(dataSize >> (8 * i)));
    // 8-bit WAV samples are unsigned around 80 hex, 24-bit ones signed around zero. Flipping the
    // top bit converts them: 80 becomes 00, FF becomes 7F and 00 becomes 80, the lowest value. The
    // two zero bytes come first because the top byte is stored last.
    for (std::size_t i = 44; i < kHelloWav.size(); ++i)
        extensibleWav.insert(extensibleWav.end(), {0, 0, static_cast<std::uint8_t>(kHelloWav[i] ^ 0x80)});
    // The RIFF size leaves out its own four bytes and the four of the tag before it. It can be
    // taken only here, once the last sample is in.
    const std::uint32_t riffSize = static_cast<std::uint32_t>(extensibleWav.size() - 8);
    for (int i = 0; i < 4; ++i) extensibleWav[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    Bytes slowWav = kHelloWav;
    // The rate is stored low byte first from byte 24. 11,025 fits in two bytes, so the two above
    // are zero already and the field now reads 200, below the 275 Hz limit the error names.
    slowWav[24] = 200, slowWav[25] = 0;  // 200 Hz
    // Shared by the plain, --extract and --picture cases, which append their own last line to it.
    // The program with the bad sum is still numbered, so the third keeps the number 3 in its file
    // names.
    const std::string side =
        std::string("side.wav: 1 at 0:08.3") + kHelloLine +
        "side.wav: 2 at 0:17.9  machine code  4000-4006  6 bytes  checksum BAD (stored 7A, sum gives 3A); the signal "
        "shows no fault: the tape holds these bytes\n"
        "side.wav: 3 at 0:26.7" + kCodeLine +
        "side.wav: 3 programs, 2 good\n";
    std::vector<Case> c;
    c.push_back({"good recording", {{"hello.wav", kHelloWav}}, {"hello.wav"}, 0,
                 std::string("hello.wav: 1 at 0:08.1") + kHelloLine + "hello.wav: 1 program, 1 good\n", ""});
    // An image has no time scale, so the place is given as byte and bit: the sync byte follows 255
    // leader bytes.
    c.push_back({"good image", {{"hello.cas", kHelloTape}}, {"hello.cas"}, 0,
                 std::string("hello.cas: 1 at byte 255 bit 0") + kHelloLine + "hello.cas: 1 program, 1 good\n", ""});
    c.push_back({"side with a bad checksum", {{"side.wav", kSideWav}}, {"side.wav"}, 1, side, ""});
    // The text ends with the list of recovery methods, since recovery runs by default.
    c.push_back({"noise holds no program", {{"noise.wav", noiseWav()}}, {"noise.wav"}, 1,
                 "noise.wav: no program: no sync byte after a leader anywhere; pulses from 0:00.0 to 0:00.9" +
                     std::string(kNoneRecovered) + "\n",
                 ""});
    // The same noise as above; --exact takes away the list of recovery methods and nothing else.
    c.push_back({"noise holds no program, exactly", {{"noise.wav", noiseWav()}}, {"--exact", "noise.wav"}, 1,
                 "noise.wav: no program: no sync byte after a leader anywhere; pulses from 0:00.0 to 0:00.9\n", ""});
    // Four leader bytes, the sync byte at byte 4, then start 4200 and end 4230, which promise 48
    // bytes; the single '1' is all that follows.
    c.push_back({"the old example is cut short", {{"old.cas", Bytes{0, 0, 0, 0, 0xA5, 0x42, 0x00, 0x42, 0x30, '1'}}},
                 {"old.cas"}, 1,
                 "old.cas: 1 at byte 4 bit 0  BASIC  4200-4230  48 bytes  cut short (1 of 48 bytes arrived)\n"
                 "old.cas: 1 program, 0 good\n", ""});
    // One byte arrived but no whole line, so the listing stops at byte 0, not at byte 1.
    c.push_back({"the listing of a program cut short says where it stops",
                 {{"old.cas", Bytes{0, 0, 0, 0, 0xA5, 0x42, 0x00, 0x42, 0x30, '1'}}}, {"--list", "old.cas"}, 1,
                 "old.cas: 1 at byte 4 bit 0  BASIC  4200-4230  48 bytes  cut short (1 of 48 bytes arrived)\n"
                 "(the listing stops here, at byte 0 of 48)\n"
                 "old.cas: 1 program, 0 good\n", ""});
    // The error ends in a newline, so Run compares it whole and expects no usage text after it.
    // The same holds for the other file errors below.
    c.push_back({"an empty file is named", {{"empty.cas", {}}}, {"empty.cas"}, 2, "",
                 "tapewren-check: empty.cas: an empty file, not a WAV recording or CAS image; nothing on it can be read as a tape\n"});
    c.push_back({"a text file is named", {{"notes.wav", textBytes("side 1, recorded 1981\n")}}, {"notes.wav"}, 2, "",
                 "tapewren-check: notes.wav: a text file, not a WAV recording or CAS image; nothing on it can be read as a tape\n"});
    c.push_back({"an MP3 file is named, with its conversion", {{"side.mp3", Bytes{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0}}},
                 {"side.mp3"}, 2, "",
                 "tapewren-check: side.mp3: an MP3 file, not a WAV recording or CAS image; convert it first: sox side.mp3 -b 16 side.wav\n"});
    // The input already ends in .wav, so the recipe writes to a name with -16bit added, not onto
    // its own input. It names the type because sox would otherwise go by the extension, and quotes
    // both names for their space.
    c.push_back({"a FLAC file under a WAV name", {{"my side.wav", Bytes{'f', 'L', 'a', 'C', 0, 0, 0, 34}}}, {"my side.wav"}, 2, "",
                 "tapewren-check: my side.wav: a FLAC file, not a WAV recording or CAS image; convert it first: sox -t flac \"my side.wav\" -b 16 \"my side-16bit.wav\"\n"});
    // Two inputs that cannot be read give two lines, in the order of the command line.
    c.push_back({"Ogg and AIFF", {{"a.ogg", Bytes{'O', 'g', 'g', 'S', 0, 2}}, {"b.aiff", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'}}},
                 {"a.ogg", "b.aiff"}, 2, "",
                 "tapewren-check: a.ogg: an Ogg file, not a WAV recording or CAS image; convert it first: sox a.ogg -b 16 a.wav\n"
                 "tapewren-check: b.aiff: an AIFF file, not a WAV recording or CAS image; convert it first: sox b.aiff -b 16 b.wav\n"});
    c.push_back({"a WAV with a LIST chunk gets ffmpeg's recipe", {{"ff.wav", listWav}}, {"ff.wav"}, 2, "",
                 "tapewren-check: ff.wav: is not a proper WAV file! It holds a LIST chunk before its samples; convert it "
                 "first: ffmpeg -i ff.wav -map_metadata -1 -fflags +bitexact -c:a pcm_s16le ff-16bit.wav\n"});
    // Read through the sound library where the build has it; else named, with the recipe.
    if (soundLibraryPresent())
        c.push_back({"an extensible WAV is read as its 16-bit WAV", {{"x24.wav", extensibleWav}}, {"x24.wav"}, 0,
                     std::string("x24.wav: 1 at 0:08.1") + kHelloLine +
                         "x24.wav: note: WAV, 24-bit, 11,025 Hz, mono, read as 16-bit PCM\n"
                         "x24.wav: 1 program, 1 good\n", ""});
    else
        c.push_back({"an extensible WAV gets sox's recipe", {{"x24.wav", extensibleWav}}, {"x24.wav"}, 2, "",
                     "tapewren-check: x24.wav: extra data in the fmt header! Its samples are in the extensible layout; "
                     "convert it first: sox x24.wav -b 16 x24-16bit.wav\n"});
    // The report uses the name that was found, hello.wav, not the one typed.
    c.push_back({"a name without extension is tried as .wav", {{"hello.wav", kHelloWav}}, {"hello"}, 0,
                 std::string("hello.wav: 1 at 0:08.1") + kHelloLine + "hello.wav: 1 program, 1 good\n", ""});
    c.push_back({"listing", {{"hello.wav", kHelloWav}}, {"--list", "hello.wav"}, 0,
                 std::string("hello.wav: 1 at 0:08.1") + kHelloLine + "10 PRINT \"HELLO\"\n20 GOTO 10\n" +
                     "hello.wav: 1 program, 1 good\n", ""});
    c.push_back({"missing file", {}, {"nothere.wav"}, 2, "",
                 "tapewren-check: nothere.wav: unable to open file: No such file or directory\n"});
    // The folder bears a .wav name, so the refusal has to come from what it is, not from its
    // extension.
    c.push_back({"directory", {}, {"dir.wav"}, 2, "", "tapewren-check: dir.wav: unable to open file: Is a directory\n", {},
                 {"dir.wav"}});
    c.push_back({"not a proper WAV file", {{"junk.wav", junkWav}}, {"junk.wav"}, 2, "",
                 "tapewren-check: junk.wav: is not a proper WAV file!\n"});
    c.push_back({"a rate the converter refuses", {{"slow.wav", slowWav}}, {"slow.wav"}, 2, "",
                 "tapewren-check: slow.wav: has a sample rate below 275 Hz!\n"});
    // A file that fails does not stop the run: the second is still reported as good, yet the exit
    // code stays 2.
    c.push_back({"every file is checked", {{"hello.cas", kHelloTape}}, {"nothere.wav", "hello.cas"}, 2,
                 std::string("hello.cas: 1 at byte 255 bit 0") + kHelloLine + "hello.cas: 1 program, 1 good\n",
                 "tapewren-check: nothere.wav: unable to open file: No such file or directory\n"});
    // 17 MiB of zeros, one above the limit, and without a RIFF header that would make it a
    // recording.
    c.push_back({"a larger file than any image", {{"big.bin", Bytes(17u << 20, 0)}}, {"big.bin"}, 2, "",
                 "tapewren-check: big.bin: is larger than any CAS image (16 MiB), and no WAV recording\n"});
    // The file is really called --list. That no listing follows the report line shows the name was
    // not also taken as the option.
    c.push_back({"-- ends the options", {{"--list", kHelloTape}}, {"--", "--list"}, 0,
                 std::string("--list: 1 at byte 255 bit 0") + kHelloLine + "--list: 1 program, 1 good\n", ""});
    // No newline at the end of the error: together with exit code 2 and empty output this tells
    // Run to expect the usage text as well.
    c.push_back({"no file", {}, {}, 2, "", "tapewren-check: no file named"});
    c.push_back({"unknown option", {}, {"--fast", "x.wav"}, 2, "", "tapewren-check: unknown option --fast"});
    c.push_back({"--extract without a folder", {}, {"x.wav", "--extract"}, 2, "",
                 "tapewren-check: --extract needs a folder"});
    // The empty output is not compared; Run checks the start of the help instead.
    c.push_back({"--help", {}, {"--help"}, 0, "", ""});
    c.push_back({"--version", {}, {"--version"}, 0, "tapewren-check " TAPEWREN_VERSION "\n", ""});
    // The folder out/a is not made beforehand, so the program has to create both levels. Machine
    // code gives no .txt, and the bad program must appear only under its -bad name.
    c.push_back({"extract a side", {{"side.wav", kSideWav}}, {"--extract", "out/a", "side.wav"}, 1,
                 side + "side.wav: extracted to out/a: side-1.cas, side-1.txt, side-2-bad.cas, side-3.cas\n", "",
                 {{"out/a/side-1.cas", kHelloTape}, {"out/a/side-1.txt", listing},
                  {"out/a/side-3.cas", kCodeTape}, {"out/a/side-2.cas", std::nullopt}}});
    // The file in the way is named .cas but holds a WAV, so the refusal goes by content. Only that
    // file is held back: the listing is still written, and the exit code is 2 although the program
    // is good.
    c.push_back({"extract never overwrites a recording", {{"hello.wav", kHelloWav}, {"x/hello-1.cas", kHelloWav}},
                 {"hello.wav", "--extract=x"}, 2,
                 std::string("hello.wav: 1 at 0:08.1") + kHelloLine + "hello.wav: 1 program, 1 good\n" +
                     "hello.wav: extracted to x: hello-1.txt\n",
                 "tapewren-check: x/hello-1.cas: would overwrite a WAV recording; not written\n",
                 {{"x/hello-1.cas", kHelloWav}, {"x/hello-1.txt", listing}}, {"x"}});
    // Nine bytes that are no recording may be replaced. The folder is reported as typed, slash
    // included.
    c.push_back({"extract overwrites an old image", {{"hello.cas", kHelloTape}, {"x/hello-1.cas", Bytes(9, 1)}},
                 {"--extract", "x/", "hello.cas"}, 0,
                 std::string("hello.cas: 1 at byte 255 bit 0") + kHelloLine + "hello.cas: 1 program, 1 good\n" +
                     "hello.cas: extracted to x/: hello-1.cas, hello-1.txt\n", "",
                 {{"x/hello-1.cas", kHelloTape}}, {"x"}});
    // Standard output is empty although hello.cas is good: a folder that cannot be made ends the
    // run before an input is reported.
    c.push_back({"extract into a file", {{"hello.cas", kHelloTape}, {"f", {}}}, {"--extract", "f", "hello.cas"}, 2, "",
                 "tapewren-check: f: the folder cannot be created: Not a directory\n"});
    c.push_back({"extract under a file", {{"hello.cas", kHelloTape}, {"f", {}}}, {"--extract", "f/x", "hello.cas"}, 2, "",
                 "tapewren-check: f/x: the folder cannot be created: Not a directory\n"});
    // Both inputs would give t-1.cas. As even their full names are equal, the output takes the
    // full name and a number, t.cas.1 and t.cas.2.
    c.push_back({"inputs of one name get names of their own", {{"a/t.cas", kHelloTape}, {"b/t.cas", kCodeTape}},
                 {"--extract", "o", "a/t.cas", "b/t.cas"}, 0,
                 std::string("a/t.cas: 1 at byte 255 bit 0") + kHelloLine + "a/t.cas: 1 program, 1 good\n" +
                     "a/t.cas: extracted to o: t.cas.1-1.cas, t.cas.1-1.txt\n" + "b/t.cas: 1 at byte 255 bit 0" +
                     kCodeLine + "b/t.cas: 1 program, 1 good\n" + "b/t.cas: extracted to o: t.cas.2-1.cas\n",
                 "", {{"o/t.cas.1-1.cas", kHelloTape}, {"o/t.cas.2-1.cas", kCodeTape}}, {"a", "b"}});
    // Here only the part before the extension is shared, so the full name is enough to tell the
    // outputs apart and no number is added.
    c.push_back({"a recording and its image extract side by side", {{"s.wav", kHelloWav}, {"s.CAS", kHelloTape}},
                 {"--list", "--extract", "p", "s.wav", "s.CAS"}, 0,
                 std::string("s.wav: 1 at 0:08.1") + kHelloLine + "10 PRINT \"HELLO\"\n20 GOTO 10\n" +
                     "s.wav: 1 program, 1 good\ns.wav: extracted to p: s.wav-1.cas, s.wav-1.txt\n" +
                     "s.CAS: 1 at byte 255 bit 0" + kHelloLine + "10 PRINT \"HELLO\"\n20 GOTO 10\n" +
                     "s.CAS: 1 program, 1 good\ns.CAS: extracted to p: s.CAS-1.cas, s.CAS-1.txt\n",
                 "", {{"p/s.wav-1.cas", kHelloTape}, {"p/s.CAS-1.cas", kHelloTape}}});
    // Exactly, no program; but recovery ran to tell why, and the note says it.
    const std::string clicked =
        "clicked.wav: note: a click at 0:00.0, 8 \u00d7 the pulses, sets the converter's threshold too high\n"
        "clicked.wav: no program: no sync byte after a leader anywhere; pulses from 0:00.0 to 0:00.0\n";
    // Given back, and the file's note names the click that set the converter's threshold.
    const std::string recovered =
        std::string("clicked.wav: 1 at 0:08.4") + "  BASIC  4200-421A  26 bytes  2 lines  checksum OK, recovered: "
        "threshold following the signal (the converter's image holds nothing of it: a click at 0:00.0, 8 \u00d7 the "
        "pulses, sets the converter's threshold too high; use --extract)\nclicked.wav: note: a click at 0:00.0, 8 \u00d7 "
        "the pulses, sets the converter's threshold too high\nclicked.wav: 1 program, 1 good\n";
    // The note about the click is printed, but nothing is given back, so the exit code is 1.
    c.push_back({"a clicked recording with --exact", {{"clicked.wav", kClickedWav}}, {"--exact", "clicked.wav"}, 1, clicked, ""});
    c.push_back({"a clicked recording given back", {{"clicked.wav", kClickedWav}}, {"clicked.wav"}, 0, recovered, ""});
    // The same expected text as without the option: on a recording --recover changes nothing in
    // the report.
    c.push_back({"--recover gives it back too", {{"clicked.wav", kClickedWav}}, {"--recover", "clicked.wav"}, 0, recovered, ""});
    // The image has to equal the tape the recording was made from, byte for byte, leader included.
    c.push_back({"--recover extracts what it gives back", {{"clicked.wav", kClickedWav}},
                 {"--recover", "--extract", "out", "clicked.wav"}, 0,
                 recovered + "clicked.wav: extracted to out: clicked-1.cas, clicked-1.txt\n", "",
                 {{"out/clicked-1.cas", kHelloTape}, {"out/clicked-1.txt", listing}}});
    // Two images but one message, and the exit code stays 0: the option is pointless here, not an
    // error.
    c.push_back({"--recover on images says so once", {{"a.cas", kHelloTape}, {"b.cas", kCodeTape}},
                 {"--recover", "a.cas", "b.cas"}, 0,
                 std::string("a.cas: 1 at byte 255 bit 0") + kHelloLine + "a.cas: 1 program, 1 good\n" +
                     "b.cas: 1 at byte 255 bit 0" + kCodeLine + "b.cas: 1 program, 1 good\n",
                 "tapewren-check: --recover: a CAS image holds bits, not a signal; its programs are checked as they are\n"});
    // A picture is numbered 1 even though no program was found.
    c.push_back({"--picture of a recording with no program", {{"noise.wav", noiseWav()}}, {"--picture", "noise.wav"}, 1,
                 "noise.wav: no program: no sync byte after a leader anywhere; pulses from 0:00.0 to 0:00.9" +
                     std::string(kNoneRecovered) + "\nnoise.wav: written: noise.svg, noise-1.svg\n",
                 ""});
    // One picture of the side and one of the bad program; the good ones, 1 and 3, get none. With
    // --extract the pictures go into its folder and join the "extracted to" list in place of a
    // "written:" line.
    c.push_back({"--picture of a bad program into the --extract folder", {{"side.wav", kSideWav}},
                 {"--picture", "--extract", "p", "side.wav"}, 1,
                 side + "side.wav: extracted to p: side-1.cas, side-1.txt, side-2-bad.cas, side-3.cas, side.svg, side-2.svg\n", "",
                 {{"p/side-1.svg", std::nullopt}, {"p/side-3.svg", std::nullopt}}});
    c.push_back({"--picture of a CAS image says why none is drawn", {{"hello.cas", kHelloTape}},
                 {"--picture", "hello.cas"}, 0,
                 std::string("hello.cas: 1 at byte 255 bit 0") + kHelloLine + "hello.cas: 1 program, 1 good\n",
                 "tapewren-check: --picture: a CAS image holds bits, not a signal; pictures are of recordings alone\n",
                 {{"hello.svg", std::nullopt}, {"hello-1.svg", std::nullopt}}});
    // Errors go to standard error as they do without --json, so standard output stays one JSON
    // document that still has an entry for each file.
    c.push_back({"JSON names a missing file and a folder", {}, {"--json", "gone.wav", "dir"}, 2,
                 "{\"files\": [\n"
                 "  {\"file\": \"gone.wav\", \"kind\": \"missing\", \"problem\": \"unable to open file: No such file or "
                 "directory\", \"note\": null, \"programs\": []},\n"
                 "  {\"file\": \"dir\", \"kind\": \"folder\", \"problem\": \"unable to open file: Is a directory\", "
                 "\"note\": null, \"programs\": []}\n"
                 "]}\n",
                 "tapewren-check: gone.wav: unable to open file: No such file or directory\n"
                 "tapewren-check: dir: unable to open file: Is a directory\n",
                 {}, {"dir"}});
    // in.wav is fed to standard input and not named in the arguments; the report calls it "-".
    c.push_back({"- reads a recording from standard input", {{"in.wav", kHelloWav}}, {"-"}, 0,
                 std::string("-: 1 at 0:08.1") + kHelloLine + "-: 1 program, 1 good\n", "", {}, {}, "in.wav"});
    // "-" would be a poor file name, so the extracted files are called stdin.
    c.push_back({"- reads an image from standard input and extracts it", {{"in.cas", kHelloTape}},
                 {"--extract", "o", "-"}, 0,
                 std::string("-: 1 at byte 255 bit 0") + kHelloLine + "-: 1 program, 1 good\n" +
                     "-: extracted to o: stdin-1.cas, stdin-1.txt\n",
                 "", {{"o/stdin-1.cas", kHelloTape}, {"o/stdin-1.txt", listing}}, {}, "in.cas"});
    // The first failure closes the folder for the rest of the run: b.cas is still checked, but
    // there is no second message and no "extracted to" line.
    c.push_back({"a folder that takes no file is said once", {{"a.cas", kHelloTape}, {"b.cas", kCodeTape}},
                 {"--extract", "ro", "a.cas", "b.cas"}, 2,
                 std::string("a.cas: 1 at byte 255 bit 0") + kHelloLine + "a.cas: 1 program, 1 good\n" +
                     "b.cas: 1 at byte 255 bit 0" + kCodeLine + "b.cas: 1 program, 1 good\n",
                 "tapewren-check: ro/a-1.cas: cannot be created: Permission denied; no more files are written there\n",
                 {{"ro/a-1.cas", std::nullopt}, {"ro/b-1.cas", std::nullopt}}, {}, "", {"ro"}});
    return c;
}

// gtest finds this by the argument's namespace, so it has to stay beside Case. Without it a
// failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own; what a run leaves behind lives in the scratch folder that Run makes
// for each case.
class CheckEndToEnd : public testing::TestWithParam<Case> {};

TEST_P(CheckEndToEnd, Run) {
    const Case& c = GetParam();
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    // Before the files, as some of them lie in these folders. An ASSERT ends the case here, since
    // a run on a half-built folder would tell nothing.
    for (const std::string& name : c.directories) ASSERT_EQ(mkdir((dir + "/" + name).c_str(), 0700), 0);
    for (const auto& [name, bytes] : c.files) ASSERT_TRUE(writeFileBytes(dir + "/" + name, bytes));
    // Mode 0555 lets the folder be entered and read but takes no new file.
    for (const std::string& name : c.readOnly) ASSERT_EQ(mkdir((dir + "/" + name).c_str(), 0555), 0);
    ProcessOptions options{dir};
    options.input = c.input;
    if (!c.readOnly.empty()) {
        // As root, permissions hold only for another user.
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
        options.unprivileged = true;
    }
    const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, c.args, options);
    EXPECT_EQ(r.exitCode, c.exitCode);
    // The full help is not spelled out in the table, so only its start is compared.
    if (c.args == std::vector<std::string>{"--help"}) {
        EXPECT_EQ(r.out.substr(0, helpStart().size()), helpStart());
    } else {
        EXPECT_EQ(r.out, c.out);
    }
    // All three signs are needed: exit code 2 also stands for files that cannot be read, and those
    // errors carry their own newline.
    if (c.exitCode == 2 && r.out.empty() && c.err.find('\n') == std::string::npos) {
        // A usage error: the reason, then the usage.
        EXPECT_EQ(r.err, c.err + "\n" + usage());
    } else {
        EXPECT_EQ(r.err, c.err);
    }
    // Has to come before the folder is removed.
    expectFilesAfter(dir, c.after, c.files);
    removeTree(dir);
}

// cases() is called when gtest registers the tests, and caseName turns each case into a test name.
INSTANTIATE_TEST_SUITE_P(Cases, CheckEndToEnd, testing::ValuesIn(cases()), caseName<Case>);

// A program started with no file (a double click on Windows) says why and
// how to go on within one screen of a console, 80 columns by 25 lines; its
// whole help keeps within 80 columns.
TEST(ConsoleFit, NoFileAndHelpFitAConsole) {
    const std::string dir = makeScratchDir();
    // Both programs have to keep to the same limits.
    for (const char* exe : {TAPEWREN_CHECK_EXE, TAPEWREN_WRITE_EXE}) {
        const ProcessResult none = runProgram(exe, {}, {dir});
        const ProcessResult help = runProgram(exe, {"--help"}, {dir});
        EXPECT_EQ(none.exitCode, 2) << exe;
        EXPECT_EQ(help.exitCode, 0) << exe;
        std::size_t lines = 0;
        // Each turn measures one line, from `at` to its newline, and counts it; text after the
        // last newline is neither measured nor counted. For tapewren-check the count is 4: the
        // reason and the three lines of usage.
        for (std::size_t at = 0, end; (end = none.err.find('\n', at)) != std::string::npos; at = end + 1, ++lines)
            EXPECT_LE(end - at, 80u) << exe << ": " << none.err.substr(at, end - at);
        EXPECT_GE(lines, 2u) << none.err;
        EXPECT_LE(lines, 6u) << none.err;
        EXPECT_NE(none.err.find("--help"), std::string::npos) << none.err;
        for (std::size_t at = 0, end; (end = help.out.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_LE(end - at, 80u) << exe << ": " << help.out.substr(at, end - at);
        // The loop above would pass on empty output, so this makes sure there was a help text to
        // measure.
        EXPECT_GT(help.out.size(), 1000u) << exe;
    }
    removeTree(dir);
}

TEST(CheckJson, IsOneValidDocumentWithTheReportsFigures) {
    if (!toolOnPath("python3")) GTEST_SKIP() << "skipped: python3 is not installed to read the JSON";
    const std::string dir = makeScratchDir();
    ASSERT_TRUE(writeFileBytes(dir + "/side.wav", kSideWav));
    ASSERT_TRUE(writeFileBytes(dir + "/hello.cas", kHelloTape));
    // The good, the bad and the missing in one run. The side alone would give 1; the missing file
    // raises the exit code to 2.
    const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"--json", "--list", "side.wav", "hello.cas", "gone.wav"}, {dir});
    EXPECT_EQ(r.exitCode, 2);
    // Written unchanged, so a stray line around the JSON would make Python's parser fail.
    ASSERT_TRUE(writeFileBytes(dir + "/report.json", Bytes(r.out.begin(), r.out.end())));
    // The figures a script reads, each checked by Python's own parser.
    const std::string script =
        "import json,sys\n"
        "d=json.load(open(sys.argv[1]))\n"
        "f=d['files']\n"
        "assert [x['file'] for x in f]==['side.wav','hello.cas','gone.wav']\n"
        "assert [x['kind'] for x in f]==['recording','image','missing']\n"
        "p=f[0]['programs']\n"
        "assert [x['status'] for x in p]==['good','bad checksum','good'], p\n"
        "assert p[0]['type']=='basic' and p[0]['start']==16896 and p[0]['bytes']==26 and p[0]['lines']==2\n"
        "assert p[0]['listing'][1]=={'number':20,'text':'GOTO 10'}\n"
        "assert p[1]['checksum_stored']==0x7A and p[1]['checksum_computed']==0x3A\n"
        "assert abs(p[2]['seconds']-26.7)<0.1\n"
        "assert f[1]['programs'][0]['bit']==255*8 and f[1]['problem'] is None\n"
        "assert f[2]['problem']=='unable to open file: No such file or directory' and f[2]['programs']==[]\n"
        "assert f[0]['unread']==[] and 'unread' not in f[1]\n";
    ASSERT_TRUE(writeFileBytes(dir + "/read.py", Bytes(script.begin(), script.end())));
    // A failed assert or a parse error makes Python exit with something other than 0. In the
    // script 16896 is 4200 hex, and the image's position is counted in bits, 255 leader bytes
    // times 8.
    EXPECT_EQ(std::system(("python3 '" + dir + "/read.py' '" + dir + "/report.json'").c_str()), 0) << r.out;
    removeTree(dir);
}

// A recording through a pipe is checked, and recovered, as it arrives:
// every method rides along with the one reading.
TEST(CheckFifo, ARecordingThroughAPipeIsRecoveredAsItArrives) {
    const std::string dir = makeScratchDir();
    // The name pipe.wav is a pipe, which can be read only once and not wound back for a second
    // pass.
    const ProcessResult r = runThroughFifo(TAPEWREN_CHECK_EXE, dir, "pipe.wav",
                                           std::string(kClickedWav.begin(), kClickedWav.end()), {"--recover"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Shorter than the report for the same recording as a file: the line ends right after the
    // method, and the summary follows at once, so no remark or note about the click may stand
    // between them.
    EXPECT_NE(r.out.find("checksum OK, recovered: threshold following the signal\npipe.wav: 1 program, 1 good\n"),
              std::string::npos) << r.out;
    removeTree(dir);
}

TEST(CheckPicture, ABadProgramWithoutFaultIsDrawnWhereItStarts) {
    if (!toolOnPath("python3")) GTEST_SKIP() << "skipped: python3 is not installed to parse the SVG";
    const std::string dir = makeScratchDir();
    ASSERT_TRUE(writeFileBytes(dir + "/side.wav", kSideWav));
    // --recover does not turn the bad program into a good one, so the exit code is 1, and program
    // 2 is the one that gets a picture of its own.
    const ProcessResult r = runProgram(TAPEWREN_CHECK_EXE, {"--recover", "--picture", "side.wav"}, {dir});
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "root = E.parse(sys.argv[1]).getroot()\n"
        "ns = '{http://www.w3.org/2000/svg}'\n"
        "marks = [l for l in root.iter(ns + 'line') if l.get('class') == 'mark']\n"
        "assert len(marks) == 1, marks\n"
        "texts = [t.text for t in root.iter(ns + 'text')]\n"
        "assert 'program 2 starts here' in texts, texts\n"
        "assert ['A5', 'sync', '40', 'start'] == [t.text for t in root.iter(ns + 'text') if t.get('class') == 'bytetext'][:4]\n"
        "assert len([r for r in root.iter(ns + 'rect') if r.get('class') == 'window']) >= 15\n";
    ASSERT_TRUE(writeFileBytes(dir + "/read.py", Bytes(script.begin(), script.end())));
    // The script wants exactly one mark, since a second would point to a fault the signal does not
    // have. The first byte labels are A5 for the sync and 40, the high byte of the start address
    // 4000, which shows that the drawing begins at the sync byte.
    EXPECT_EQ(std::system(("python3 '" + dir + "/read.py' '" + dir + "/side-2.svg'").c_str()), 0) << r.out;
    removeTree(dir);
}

}  // namespace
