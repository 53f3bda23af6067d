// The built program run on recordings and odd files: exit code, the exact
// message on the right stream, the CAS bytes, and which files exist after.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/files_after.h"
#include "tests/e2e/process.h"
#include "tests/support/tape_synth.h"

namespace {

// A WAV file with one little-endian field overwritten.
Bytes patched(Bytes file, std::size_t offset, std::uint32_t value, int width) {
    // Low byte first: 274 is 0x0112, so width 4 writes 12 01 00 00. The file is taken by value, so
    // the shared constants passed in stay intact. It is never grown, so offset + width must lie
    // inside it.
    for (int i = 0; i < width; ++i) file[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return file;
}
// Field offsets in a canonical 44-byte header.
constexpr std::size_t kFmtSizeAt = 16, kRateAt = 24, kBlockAlignAt = 32, kDataSizeAt = 40;

// This constant and the four after it build on one another and are initialised from top to bottom,
// so their order matters.
const Bytes kPayload = {'1', '0', ' ', 'P', 'R', '.', '"', 'H', 'I', '"', 0x0D, 0xA5, 0x00, 0xFF};
const Bytes kTape = tapeImage(kPayload, 24);
const Bytes kRecording = waveFile({11025, 8, 1}, synthesiseSamples(kTape, {11025, 8, 1}));
const Bytes kRecording96k = waveFile({96000, 16, 2}, synthesiseSamples(kTape, {96000, 16, 2}));
const Bytes kHeaderOnly = Bytes(kRecording.begin(), kRecording.begin() + 44);

// Puts the samples behind the header of kRecording, 11025 Hz 8-bit mono, and rewrites the data
// size to match. The other header fields keep their values, so a caller wanting another frame size
// patches the result.
Bytes withData(const Bytes& samples) {
    Bytes file = patched(kHeaderOnly, kDataSizeAt, static_cast<std::uint32_t>(samples.size()), 4);
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}

// Compared byte for byte with the program's output, so spelling and line breaks here must change
// together with the program's.
const char kUsage[] =
    "TAPEWREN TRS-80 level 1 cassette coverter 1.0\n\nUse:\nTAPEWREN InFile [OutFile]\n\n"
    "InFile filename and path of the prerecorded WAV file\n   default extention .WAV\n"
    "OutFile optional filename of output file\n   default same name with extention .CAS\n\n"
    "Note: If you create a shortcut on the desktop you\ncan use drag&drop, dropping wav files on the icon.";

const char kDone[] = "TAPEWREN finished";
const char kError[] = "TAPEWREN Error";

// One row of the table that Run plays. Rows are filled by position, so a new field belongs at the
// end with a default value, or the existing rows shift.
struct Case {
    const char* name;
    std::map<std::string, Bytes> files;  // created before the run
    std::vector<std::string> args;
    // 0 for a conversion or the usage, 2 for an input that cannot be opened or used, 3 for an
    // output refused or not writable, 4 when the buffers cannot be allocated.
    int exitCode;
    const char* caption;  // Plain on stdout, "TAPEWREN Error" on stderr
    std::string text;
    // An input that the run is meant to replace must be named here, since inputs left out are
    // compared with their original bytes.
    std::map<std::string, std::optional<Bytes>> after;  // nullopt: must not exist
    // The target is stored as written, so a relative one such as "t.wav" resolves inside the
    // scratch directory.
    std::map<std::string, std::string> symlinks = {};    // name -> target
    std::vector<std::string> directories = {};
    std::map<std::string, std::string> hardlinks = {};  // name -> existing file
    unsigned long addressSpaceLimit = 0;
    std::map<std::string, unsigned> modes = {};  // permissions set after creation
    // Root is not held back by permission bits, so rows that rest on modes need this.
    bool unprivileged = false;
    bool largeAllocation = false;  // gigabytes asked for (granted, not touched)
};

// Row names must stay distinct even after caseName turns everything but letters and digits into
// '_', because GoogleTest rejects duplicate test names.
std::vector<Case> cases() {
    // In the expected texts lim is an eighth of max - min, cut toward zero: (100 + 100) / 8 = 25,
    // and (22000 + 22000) / 8 = 5500 for the 16-bit recording.
    const std::string converted = "Conversion complete\nmin:-100 max:100 lim:25";
    std::vector<Case> c;
    c.push_back({"no argument shows the usage", {}, {}, 0, "About TAPEWREN", kUsage, {}});
    c.push_back({"empty argument is an empty InFile", {}, {""}, 2, kError, ".WAV\nUnable to open file!", {}});
    c.push_back({"recording converts beside the input", {{"tape.WAV", kRecording}}, {"tape"}, 0, kDone,
                 converted, {{"tape.CAS", kTape}}});
    // A named output replaces the default one, so in.CAS must not appear, and the third argument
    // has no effect, so neither must x.CAS.
    c.push_back({"named output with its own extension", {{"in.wav", kRecording}}, {"in.wav", "out.bin", "x"},
                 0, kDone, converted, {{"out.bin", kTape}, {"in.CAS", std::nullopt}, {"x.CAS", std::nullopt}}});
    c.push_back({"path with blanks", {{"my tape.wav", kRecording}}, {"my tape.wav"}, 0, kDone, converted,
                 {{"my tape.CAS", kTape}}});
    c.push_back({"96 kHz 16-bit stereo", {{"hi.wav", kRecording96k}}, {"hi.wav"}, 0, kDone,
                 "Conversion complete\nmin:-22000 max:22000 lim:5500", {{"hi.CAS", kTape}}});
    // The old file is 5000 bytes long, so the comparison also fails if the program writes over its
    // start without truncating it.
    c.push_back({"existing output is overwritten", {{"t.wav", kRecording}, {"t.CAS", Bytes(5000, 'x')}},
                 {"t.wav"}, 0, kDone, converted, {{"t.CAS", kTape}}});
    // The header declares 50000 bytes more than the file holds.
    c.push_back({"cut recording decodes as ending on a steady level",
                 {{"cut.wav", patched(kRecording, kDataSizeAt, static_cast<std::uint32_t>(kRecording.size() - 44 + 50000), 4)}}, {"cut.wav"}, 0, kDone,
                 converted, {{"cut.CAS", kTape}}});
    // With a single frame the extremes keep values that no sample has narrowed, min above max:
    // (-32767 - 32768) / 8 is -8191 after cutting toward zero. The output is still created, with
    // no bytes in it.
    c.push_back({"one frame gives an empty image", {{"one.wav", withData({128})}}, {"one.wav"}, 0, kDone,
                 "Conversion complete\nmin:32768 max:-32767 lim:-8191", {{"one.CAS", Bytes{}}}});
    c.push_back({"missing input", {}, {"nothere"}, 2, kError, "nothere.WAV\nUnable to open file!",
                 {{"nothere.CAS", std::nullopt}}});
    // Linux lets a directory be opened for reading, yet the message must be the one for a file
    // that cannot be opened.
    c.push_back({"directory as input", {}, {"dir.wav"}, 2, kError, "dir.wav\nUnable to open file!",
                 {{"dir.CAS", std::nullopt}}, {}, {"dir.wav"}});
    c.push_back({"text file", {{"notes.txt", Bytes(200, 'a')}}, {"notes.txt"}, 2, kError,
                 "notes.txt\nis not a proper WAV file!", {{"notes.CAS", std::nullopt}}});
    c.push_back({"empty file", {{"empty.wav", {}}}, {"empty.wav"}, 2, kError,
                 "empty.wav\nis not a proper WAV file!", {{"empty.CAS", std::nullopt}}});
    // /dev/zero never reaches an end, so the program has to refuse it from its first bytes;
    // reading the whole input first would never finish.
    c.push_back({"/dev/zero is not proper at once", {}, {"zero.wav"}, 2, kError,
                 "zero.wav\nis not a proper WAV file!", {{"zero.CAS", std::nullopt}}, {{"zero.wav", "/dev/zero"}}});
    c.push_back({"fmt chunk of 20 bytes", {{"x.wav", patched(kRecording, kFmtSizeAt, 20, 4)}}, {"x.wav"}, 2,
                 kError, "x.wav\nextra data in the fmt header!", {{"x.CAS", std::nullopt}}});
    c.push_back({"block alignment of zero", {{"z.wav", patched(kRecording, kBlockAlignAt, 0, 2)}}, {"z.wav"}, 2,
                 kError, "z.wav\nhas a block alignment of zero!", {{"z.CAS", std::nullopt}}});
    // A 16-bit stereo frame takes 2 * 2 = 4 bytes, so 3 is the largest alignment that is too
    // small.
    c.push_back({"block alignment below the frame step",
                 {{"s.wav", patched(kRecording96k, kBlockAlignAt, 3, 2)}}, {"s.wav"}, 2, kError,
                 "s.wav\nhas a block alignment too small for its samples!", {{"s.CAS", std::nullopt}}});
    // 274 is the first rate under the limit, which pins the boundary itself.
    c.push_back({"sample rate below 275 Hz", {{"r.wav", patched(kRecording, kRateAt, 274, 4)}}, {"r.wav"}, 2,
                 kError, "r.wav\nhas a sample rate below 275 Hz!", {{"r.CAS", std::nullopt}}});
    // Two recordings dropped at once: the second is never overwritten.
    const Bytes other = waveFile({22050, 16, 1}, synthesiseSamples(kTape, {22050, 16, 1}));
    // The second argument is the OutFile, so B.wav is what the run would write to. It is not
    // listed in the last map, so its bytes are checked to be unchanged.
    c.push_back({"second recording is not an output", {{"A.wav", kRecording}, {"B.wav", other}}, {"A.wav", "B.wav"},
                 3, kError, "B.wav\nwould overwrite a WAV recording!", {{"A.CAS", std::nullopt}, {"B.CAS", std::nullopt}}});
    c.push_back({"second recording with blanks", {{"side a.wav", kRecording}, {"side b.wav", other}},
                 {"side a.wav", "side b.wav"}, 3, kError, "side b.wav\nwould overwrite a WAV recording!",
                 {{"side a.CAS", std::nullopt}}});
    // The refusal goes by what the file holds, not by its extension: "out" becomes out.CAS, which
    // contains a WAV recording.
    c.push_back({"CAS name holding a recording", {{"in.wav", kRecording}, {"out.CAS", other}}, {"in.wav", "out"}, 3,
                 kError, "out.CAS\nwould overwrite a WAV recording!", {}});
    c.push_back({"old CAS image is overwritten", {{"in.wav", kRecording}, {"in.CAS", tapeImage({1, 2, 3})}},
                 {"in.wav"}, 0, kDone, converted, {{"in.CAS", kTape}}});
    // RIFF alone does not protect a file: the form after the size must be a WAVE one, and here it
    // is AVI.
    c.push_back({"RIFF file of another form is overwritten",
                 {{"in.wav", kRecording}, {"in.CAS", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}}},
                 {"in.wav"}, 0, kDone, converted, {{"in.CAS", kTape}}});
    // Unix habits: the lower-case default extension, --help and -h.
    c.push_back({"no extension finds the lower-case .wav", {{"lower.wav", kRecording}}, {"lower"}, 0, kDone, converted,
                 {{"lower.CAS", kTape}}});
    // Only both.wav would convert, so the error shows that both.WAV was opened and that bad
    // contents cause no second try with the other name.
    c.push_back({"upper-case .WAV is preferred", {{"both.WAV", Bytes(100, 'x')}, {"both.wav", kRecording}}, {"both"}, 2,
                 kError, "both.WAV\nis not a proper WAV file!", {{"both.CAS", std::nullopt}}});
    c.push_back({"messages name the lower-case file opened", {{"notes.wav", Bytes(100, 'x')}}, {"notes"}, 2, kError,
                 "notes.wav\nis not a proper WAV file!", {{"notes.CAS", std::nullopt}}});
    // The lower-case fallback applies only to an extension the program added itself. This row
    // needs a file system that tells case apart.
    c.push_back({"an extension given is never changed", {{"tape.wav", kRecording}}, {"tape.WAV"}, 2, kError,
                 "tape.WAV\nUnable to open file!", {{"tape.CAS", std::nullopt}}});
    c.push_back({"--help shows the usage", {}, {"--help"}, 0, "About TAPEWREN", kUsage, {}});
    c.push_back({"-h shows the usage", {}, {"-h"}, 0, "About TAPEWREN", kUsage, {}});
    c.push_back({"a file named --help is reached as ./--help", {{"--help.wav", kRecording}}, {"./--help"}, 0, kDone,
                 converted, {{"--help.CAS", kTape}}});
    // --help counts as an option only when it is the sole argument; here it is the InFile and gets
    // the default extension.
    c.push_back({"--help among two names is a file name", {}, {"--help", "x"}, 2, kError,
                 "--help.WAV\nUnable to open file!", {}});
    c.push_back({"output in a missing directory", {{"t.wav", kRecording}}, {"t.wav", "missing/out"}, 3, kError,
                 "Cannot open/create missing/out.CAS!", {}});
    c.push_back({"output is an existing directory", {{"t.wav", kRecording}}, {"t.wav", "out"}, 3, kError,
                 "Cannot open/create out.CAS!", {}, {}, {"out.CAS"}});
    // The size in the message is data bytes + 2 * frames - 2, modulo 2^32: 0 + 0 - 2 gives
    // 0xfffffffe. An empty e.CAS remains because the output is created before the buffers are
    // allocated.
    c.push_back({"empty data chunk", {{"e.wav", withData({})}}, {"e.wav"}, 4, kError,
                 "Unable to allocate buffers (0xfffffffe)", {{"e.CAS", Bytes{}}}});
    // Three bytes at an alignment of 4 make no whole frame, so the size is 3 + 2 * 0 - 2 = 1.
    c.push_back({"data shorter than one frame", {{"h.wav", patched(withData({1, 2, 3}), kBlockAlignAt, 4, 2)}},
                 {"h.wav"}, 4, kError, "Unable to allocate buffers (0x00000001)", {{"h.CAS", Bytes{}}}});
    // The two names differ as text but reach one file, so comparing the strings would miss it. The
    // message also shows that this check comes before the one for WAV recordings.
    c.push_back({"output names the input", {{"t.wav", kRecording}}, {"t.wav", "./t.wav"}, 3, kError,
                 "./t.wav\nwould overwrite the input file!", {{"t.wav", kRecording}}});
    // A hard link has a path of its own that leads nowhere else, so only the identity of the file,
    // not a resolved path, reveals the match.
    c.push_back({"output is a hard link to the input", {{"t.wav", kRecording}}, {"t.wav", "link"}, 3, kError,
                 "link.CAS\nwould overwrite the input file!", {{"link.CAS", kRecording}}, {}, {},
                 {{"link.CAS", "t.wav"}}});
    c.push_back({"output is a symbolic link to the input", {{"t.wav", kRecording}}, {"t.wav"}, 3, kError,
                 "t.CAS\nwould overwrite the input file!", {{"t.wav", kRecording}}, {{"t.CAS", "t.wav"}}});
    // /dev/full opens normally and fails each write with "no space left", which tells this message
    // apart from the one for opening or creating.
    c.push_back({"output that cannot be written", {{"t.wav", kRecording}}, {"t.wav", "full"}, 3, kError,
                 "Cannot write full.CAS!", {}, {{"full.CAS", "/dev/full"}}});
    // 4 GiB of 8-bit mono declared: 0xFFFFFFFF + 2 * 0xFFFFFFFF - 2, taken modulo 2^32.
    Case huge{"data chunk that cannot be allocated", {{"big.wav", patched(kRecording, kDataSizeAt, 0xFFFFFFFF, 4)}},
              {"big.wav"}, 4, kError, "Unable to allocate buffers (0xfffffffb)", {{"big.CAS", Bytes{}},
              {"big.wav", patched(kRecording, kDataSizeAt, 0xFFFFFFFF, 4)}}};
    // 1 GiB of address space, well under the nearly 4 GiB requested, so the allocation fails
    // whatever memory the machine has.
    huge.addressSpaceLimit = 1ul << 30;
    c.push_back(huge);
    // Where the memory is granted, the missing 4 GiB decode as a steady level.
    Case granted{"data chunk of 4 GiB in a small file", {{"big.wav", patched(kRecording, kDataSizeAt, 0xFFFFFFFF, 4)}},
                 {"big.wav"}, 0, kDone, converted, {{"big.CAS", kTape}}};
    granted.largeAllocation = true;
    c.push_back(granted);
    Case locked{"input without read permission", {{"locked.wav", kRecording}}, {"locked.wav"}, 2, kError,
                "locked.wav\nUnable to open file!", {{"locked.CAS", std::nullopt}}};
    // Octal: the owner may write but not read.
    locked.modes = {{"locked.wav", 0200}};
    locked.unprivileged = true;
    c.push_back(locked);
    Case readOnly{"read-only input converts", {{"ro.wav", kRecording}}, {"ro.wav"}, 0, kDone, converted,
                  {{"ro.CAS", kTape}}};
    // Nobody may write the input, so the row fails if the program opens it for anything more than
    // reading.
    readOnly.modes = {{"ro.wav", 0444}};
    readOnly.unprivileged = true;
    c.push_back(readOnly);
    return c;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case. It
// prints the name instead of a dump of the whole row.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EndToEnd : public testing::TestWithParam<Case> {};

// Sets up a scratch directory from the row, runs the program in it, then checks exit code, both
// streams and the files left. Setup uses ASSERT, since a run on a half-made directory would say
// nothing.
TEST_P(EndToEnd, Run) {
    const Case& c = GetParam();
    if ((c.addressSpaceLimit || c.largeAllocation) && builtWithAddressSanitizer())
        GTEST_SKIP() << "skipped: address-space limits and gigabyte buffers do not fit under ASan";
    const std::string dir = makeScratchDir();
    ASSERT_FALSE(dir.empty());
    for (const auto& [name, bytes] : c.files) ASSERT_TRUE(writeFileBytes(dir + "/" + name, bytes));
    for (const auto& [name, target] : c.symlinks) ASSERT_EQ(symlink(target.c_str(), (dir + "/" + name).c_str()), 0);
    // Comes after the files are written, because link needs an existing file to point at.
    for (const auto& [name, existing] : c.hardlinks)
        ASSERT_EQ(link((dir + "/" + existing).c_str(), (dir + "/" + name).c_str()), 0);
    for (const std::string& name : c.directories) ASSERT_EQ(mkdir((dir + "/" + name).c_str(), 0700), 0);
    // Modes come last: a file made read-only earlier could not be filled by an ordinary user.
    for (const auto& [name, mode] : c.modes) ASSERT_EQ(chmod((dir + "/" + name).c_str(), mode), 0);
    // The program then runs without the rights of the directory's owner, and must still enter it
    // and create its output there.
    if (c.unprivileged) {
        ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
    }

    ProcessOptions options;
    options.workDir = dir;
    options.addressSpaceLimit = c.addressSpaceLimit;
    options.unprivileged = c.unprivileged;
    const ProcessResult r = runProgram(TAPEWREN_EXE, c.args, options);

    EXPECT_EQ(r.exitCode, c.exitCode);
    const std::string message = std::string(c.caption) + "\n" + c.text + "\n";
    // Compared as strings, so the contents decide and not the addresses of the literals.
    const bool isError = std::string(c.caption) == kError;
    EXPECT_EQ(isError ? r.err : r.out, message);
    // The stream not used must stay empty, so a message sent to both is caught too.
    EXPECT_EQ(isError ? r.out : r.err, "");
    expectFilesAfter(dir, c.after, c.files);
    // The checks above are EXPECTs, so a failed one still lets the run get here and clear its
    // directory.
    removeTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(cases()), caseName<Case>);

TEST(Version, PrintsNameAndVersionOnStandardOutput) {
    const std::string dir = makeScratchDir();
    const ProcessResult r = runProgram(TAPEWREN_EXE, {"--version"}, {dir});
    EXPECT_EQ(r.exitCode, 0);
    // The literals are joined at compile time, so TAPEWREN_VERSION must be defined as a quoted
    // string.
    EXPECT_EQ(r.out, "tapewren " TAPEWREN_VERSION "\n");
    EXPECT_EQ(r.err, "");
    removeTree(dir);
}

TEST(Example, BundledRecordingGivesItsCasImage) {
    const Bytes expected = readFileBytes(TAPEWREN_EXAMPLES "/hello.cas");
    // Without this, an empty expected image could be matched by a run that writes nothing.
    ASSERT_FALSE(expected.empty());
    const std::string dir = makeScratchDir();
    // The recording is copied because the default output lands beside the input, which would
    // otherwise be the examples directory.
    ASSERT_TRUE(writeFileBytes(dir + "/hello.wav", readFileBytes(TAPEWREN_EXAMPLES "/hello.wav")));
    const ProcessResult r = runProgram(TAPEWREN_EXE, {"hello.wav"}, {dir});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFileBytes(dir + "/hello.CAS"), expected);
    removeTree(dir);
}

}  // namespace

namespace {

// A recording arriving through a pipe converts like a file: nothing but
// forward reads is asked of the input.
TEST(Fifo, RecordingThroughANamedPipeConverts) {
    const std::string dir = makeScratchDir();
    const std::string fifo = dir + "/pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, so the writer has to be a process
    // of its own, started before the program.
    const pid_t writer = fork();
    if (writer == 0) {
        // If the program never opens the pipe, the child would hang in its open and the waitpid
        // below with it; the alarm ends it after 60 seconds.
        alarm(60);
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run and be flushed twice.
        _exit(writeFileBytes(fifo, kRecording) ? 0 : 1);
    }
    const ProcessResult r = runProgram(TAPEWREN_EXE, {"pipe.wav", "pipe.cas"}, {dir});
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFileBytes(dir + "/pipe.cas"), kTape);
    removeTree(dir);
}

}  // namespace

namespace {

// A small file whose header declares gigabytes: time and memory follow the
// bytes in the file, not the header, and the image is the one the frames
// held give.
struct HugeHeaderCase {
    const char* name;
    Bytes file;
    std::string text;
    Bytes image;
};

// Changes only the declared size; the file keeps its few bytes.
Bytes declaring(const Bytes& file, std::uint32_t dataSize) { return patched(file, kDataSizeAt, dataSize, 4); }

std::vector<HugeHeaderCase> hugeHeaderCases() {
    // 557 bytes of silence declaring 0xFFFFFFF8 bytes at 11025 Hz: every
    // entry is a pulse, a 1 every 40 entries: 107374182 cells, all leader.
    Bytes silence = withData(Bytes(513, 128));
    // The silent image is 107374182 / 8 = 13421772 whole bytes; the 6 cells left over add none.
    // The stereo row declares 0xFFFFFFFC, a multiple of its 4-byte frame.
    return {
        {"8-bit mono", declaring(kRecording, 0xFFFFFFF8), "Conversion complete\nmin:-100 max:100 lim:25", kTape},
        {"16-bit stereo at 96 kHz", declaring(kRecording96k, 0xFFFFFFFC),
         "Conversion complete\nmin:-22000 max:22000 lim:5500", kTape},
        {"silence", declaring(silence, 0xFFFFFFF8), "Conversion complete\nmin:0 max:0 lim:0", Bytes(13421772, 0)},
    };
}

TEST(HugeHeader, EndsInASecondInLittleMemory) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "skipped: gigabyte buffers and peak memory mean nothing under ASan";
    for (const HugeHeaderCase& c : hugeHeaderCases()) {
        SCOPED_TRACE(c.name);
        // Keeps the inputs small, so that the limits on time and memory below are measured against
        // the declared size and not against real data.
        ASSERT_LT(c.file.size(), 1000000u);
        const std::string dir = makeScratchDir();
        ASSERT_TRUE(writeFileBytes(dir + "/big.wav", c.file));
        ProcessOptions options{dir};
        options.measurePeak = true;
        const ProcessResult r = runProgram(TAPEWREN_EXE, {"big.wav"}, options);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, std::string(kDone) + "\n" + c.text + "\n");
        EXPECT_EQ(readFileBytes(dir + "/big.CAS"), c.image);
        EXPECT_LT(r.seconds, 1.0);
        EXPECT_GT(r.peakRssKib, 0);  // read at all
        // 32 MiB in KiB. The silent image alone takes about 12.8 MiB, so there is room for an
        // output but not for buffers of the declared size.
        EXPECT_LT(r.peakRssKib, 32 * 1024);
        removeTree(dir);
    }
}

// A memory cgroup counts the pages really touched, unlike a limit on address space, so a large
// allocation may be granted here and the program killed only once it fills it.
TEST(HugeHeader, ConvertsUnderAMemoryLimitOf256MiB) {
    if (builtWithAddressSanitizer()) GTEST_SKIP() << "skipped: gigabyte buffers do not fit under ASan";
    for (const HugeHeaderCase& c : hugeHeaderCases()) {
        SCOPED_TRACE(c.name);
        // 256 << 20 is 268435456 bytes. Each case gets a fresh group, so no case is charged for
        // the one before.
        const std::optional<MemoryCgroup> group = makeMemoryCgroup(256ull << 20);
        if (!group) GTEST_SKIP() << "skipped: no memory cgroup can be made here (needs root and cgroups)";
        const std::string dir = makeScratchDir();
        ASSERT_TRUE(writeFileBytes(dir + "/big.wav", c.file));
        ProcessOptions options{dir};
        options.cgroupProcs = group->procs;
        const ProcessResult r = runProgram(TAPEWREN_EXE, {"big.wav"}, options);
        // Done before the checks and only after the program has ended, as a cgroup that still
        // holds a process cannot be removed.
        removeMemoryCgroup(*group);
        EXPECT_EQ(r.exitCode, 0) << "killed, or did not finish";
        EXPECT_EQ(r.out, std::string(kDone) + "\n" + c.text + "\n");
        EXPECT_EQ(readFileBytes(dir + "/big.CAS"), c.image);
        removeTree(dir);
    }
}

}  // namespace
