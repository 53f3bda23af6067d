/*
 * Runs one conversion from a command tail to a cassette image and sums it up in a single report.
 * runConversion works strictly in order: the input is opened and its header and format accepted
 * first, then the output path is formed and tested, and only then is the output created. Each
 * refusal returns early with its own text and exit code. The samples are turned into an edge
 * signal, whose threshold drives the bit decoder, and the framer passes the resulting bytes to the
 * output stream. RunDriver shows whatever report comes back and returns its code.
 */
#include "app/run_driver.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "paths/command_line.h"
#include "paths/input_file.h"
#include "tape/bit_decoder.h"
#include "tape/edge_buffers.h"
#include "tape/edge_signal.h"
#include "tape/format_check.h"
#include "tape/sync_framer.h"
#include "wav/byte_source.h"
#include "wav/wave_header.h"

namespace {

const char kAboutCaption[] = "About TAPEWREN";
const char kErrorCaption[] = "TAPEWREN Error";
const char kDoneCaption[] = "TAPEWREN finished";

const char kUsage[] =
    "TAPEWREN TRS-80 level 1 cassette coverter 1.0\n"
    "\n"
    "Use:\n"
    "TAPEWREN InFile [OutFile]\n"
    "\n"
    "InFile filename and path of the prerecorded WAV file\n"
    "   default extention .WAV\n"
    "OutFile optional filename of output file\n"
    "   default same name with extention .CAS\n"
    "\n"
    "Note: If you create a shortcut on the desktop you\n"
    "can use drag&drop, dropping wav files on the icon.";

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The count from fwrite is dropped here because the stream keeps its error flag; runConversion
// reads that flag once, after the framer is flushed.
void writeToFile(void* context, const std::uint8_t* bytes, std::size_t count) {
    std::fwrite(bytes, 1, count, static_cast<std::FILE*>(context));
}

RunReport error(std::string text, ExitCode code) {
    return {MessageKind::Error, kErrorCaption, std::move(text), code};
}

}  // namespace

RunReport runConversion(const std::string& commandTail) {
    const Arguments args = splitArguments(commandTail);
    if (args.count == 0) return {MessageKind::Plain, kAboutCaption, kUsage, kExitDone};

    const InputPath in = composeInputPath(args.inFile, isAnsiLeadByte);
    std::string messageText;
    File input(openComposedInput(in, messageText));
    if (!input) return error(messageText + "\nUnable to open file!", kExitBadInput);

    ByteSource source = fileSource(input.get());
    const WaveHeader header = readWaveHeader(source);
    if (header.outcome != HeaderOutcome::Ok)
        return error(messageText + "\n" + headerRefusal(header.outcome), kExitBadInput);
    const FormatCheck check = checkFormat(header.format);
    if (check != FormatCheck::Ok) return error(messageText + "\n" + formatRefusal(check), kExitBadInput);

    // OutFile is passed only when two arguments were given; a null pointer has the path made from
    // the input's own parts.
    const std::string outputPath =
        composeOutputPath(in.parts, args.count == 2 ? &args.outFile : nullptr, isAnsiLeadByte);
    // Creating the output would truncate the recording before it is read.
    if (isSameFile(input.get(), outputPath))
        return error(outputPath + "\nwould overwrite the input file!", kExitBadOutput);
    // Two recordings dropped at once arrive as InFile and OutFile: the second
    // is somebody's tape, never a place for the image.
    std::uint8_t start[kWaveSignatureSize];
    if (isWaveSignature(start, readFileStart(outputPath, start, sizeof start)))
        return error(outputPath + "\nwould overwrite a WAV recording!", kExitBadOutput);
    File output(createOutput(outputPath));
    if (!output) return error("Cannot open/create " + outputPath + "!", kExitBadOutput);

    const std::uint32_t dataSize = header.dataSize;
    // The division rounds down, so a partial frame at the end is left out: 10 bytes at 4 bytes a
    // frame give 2 frames.
    const std::uint64_t frameCount = dataSize / header.format.nBlockAlign;
    EdgeBuffers buffers;
    if (!allocateEdgeBuffers(buffers, dataSize, frameCount)) {
        char number[16];
        std::snprintf(number, sizeof number, "%08x",
                      static_cast<unsigned>(static_cast<std::uint32_t>(dataSize + edgeBufferBytes(frameCount))));
        return error(std::string("Unable to allocate buffers (0x") + number + ")", kExitNoMemory);
    }

    const EdgeSignalResult pass = readEdgeSignal(source, dataSize, frameCount, header.format,
                                                 buffers.samples.get(), buffers.edges.get(), buffers.keptBlocks.get());
    // Only the samples are given up before decoding; the other buffers live until the output is
    // closed.
    buffers.samples.reset();

    SyncFramer framer{ByteSink{output.get(), writeToFile}};
    decodeBits(pass.signal, pass.result.pulseThreshold, header.format.nSamplesPerSec, framer);
    flushFramer(framer);

    // The flag must be read before the stream is closed. fclose can still fail on bytes it
    // flushes, so both results count, and release() keeps the deleter from closing the stream a
    // second time.
    const bool written = !std::ferror(output.get());
    const bool closed = std::fclose(output.release()) == 0;
    if (!written || !closed) return error("Cannot write " + outputPath + "!", kExitBadOutput);
    input.reset();
    buffers = {};

    const EdgeStats& stats = pass.result.stats;
    // Edges are stored with the opposite sign, so the ends change places: edges from -50 to 70 are
    // shown as min:-70 max:50.
    const std::string text = "Conversion complete\nmin:" + std::to_string(-int{stats.edgeMax}) +
                             " max:" + std::to_string(-int{stats.edgeMin}) +
                             " lim:" + std::to_string(-int{pass.result.pulseThreshold});
    return {MessageKind::Plain, kDoneCaption, text, kExitDone};
}

int RunDriver(const std::string& commandTail) {
    const RunReport report = runConversion(commandTail);
    showMessage(report.kind, report.caption, report.text);
    return report.code;
}
