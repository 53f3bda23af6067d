#include "check/check_driver.h"

#include <cstdio>
#include <memory>
#include <set>

#include "app/command_line.h"
#include "check/findings.h"
#include "check/options.h"
#include "check/report.h"
#include "check/tape_bits.h"
#include "platform/platform.h"
#include "tape/format_check.h"
#include "wav/byte_source.h"
#include "wav/wave_header.h"

namespace {

// The longest cassette's whole side is a CAS image of about 120 KB; a file
// far larger than any is not read as one.
constexpr std::size_t kMostImageBytes = 16u << 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

void printError(const std::string& text) {
    std::fprintf(stderr, "tapewren-check: %s\n", text.c_str());
}

FileReport unreadable(const std::string& name, FileKind kind, const std::string& why) {
    FileReport report;
    report.name = name;
    report.kind = kind;
    report.unreadable = true;
    report.problem = why;
    return report;
}

// A recording: the converter's header rules and refusals, then its decoding.
FileReport checkRecording(const std::string& name, ByteSource& source) {
    const WaveHeader header = readWaveHeader(source);
    if (header.outcome != HeaderOutcome::Ok) return unreadable(name, FileKind::Recording, headerRefusal(header.outcome));
    const FormatCheck check = checkFormat(header.format);
    if (check != FormatCheck::Ok) return unreadable(name, FileKind::Recording, formatRefusal(check));
    const RecordingBits bits = decodeRecordingBits(source, header);
    if (bits.outcome == BitsOutcome::NoFrames)
        return unreadable(name, FileKind::Recording, "holds less than one frame of samples!");
    if (bits.outcome == BitsOutcome::NoMemory)
        return unreadable(name, FileKind::Recording, "is too large: its buffers cannot be allocated!");
    return recordingFindings(name, bits);
}

FileReport checkImage(const std::string& name, const std::uint8_t* start, std::size_t startCount, std::FILE* file) {
    std::vector<std::uint8_t> image(start, start + startCount);
    std::uint8_t chunk[1 << 16];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        if (image.size() + n > kMostImageBytes)
            return unreadable(name, FileKind::Image, "is larger than any CAS image (16 MiB), and no WAV recording");
        image.insert(image.end(), chunk, chunk + n);
    }
    if (std::ferror(file)) return unreadable(name, FileKind::Image, "cannot be read!");
    return imageFindings(name, image);
}

// Writes one extracted file, never over a WAV recording, the input itself
// or a file this run already wrote.
bool writeExtracted(const std::string& path, const std::string& bytes, std::FILE* input,
                    std::set<std::string>& written) {
    std::uint8_t start[kWaveSignatureSize];
    if (isWaveSignature(start, readFileStart(path, start, sizeof start))) {
        printError(path + ": would overwrite a WAV recording; not written");
        return false;
    }
    if (isSameFile(input, path)) {
        printError(path + ": would overwrite the file being checked; not written");
        return false;
    }
    if (!written.insert(path).second) {
        printError(path + ": already written for another file of this run; not written");
        return false;
    }
    File out(createOutput(path));
    if (!out) {
        printError(path + ": cannot be created");
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size();
    if (std::fclose(out.release()) != 0 || !ok) {
        printError(path + ": cannot be written");
        return false;
    }
    return true;
}

// DIR/NAME-N.cas, or NAME-N-bad.cas, and for BASIC NAME-N.txt; the names
// written are listed in `names`.
bool extractPrograms(const FileReport& report, const std::string& dir, std::FILE* input,
                     std::set<std::string>& written, std::string& names) {
    std::string base = splitPath(report.name, isAnsiLeadByte).baseName;
    if (base.empty()) base = "tape";
    const char last = dir.back();
    const std::string folder = last == '/' || last == '\\' ? dir : dir + "/";
    bool ok = true;
    for (std::size_t i = 0; i < report.programs.size(); ++i) {
        const Program& p = report.programs[i].program;
        const std::string stem = base + "-" + std::to_string(i + 1) + (p.status == ProgramStatus::Good ? "" : "-bad");
        const std::vector<std::uint8_t> image = programImage(p);
        if (writeExtracted(folder + stem + ".cas", std::string(image.begin(), image.end()), input, written))
            names += (names.empty() ? "" : ", ") + stem + ".cas";
        else
            ok = false;
        if (p.type != ProgramType::Basic) continue;
        std::string listing;
        for (const ListingLine& line : p.listing.lines) listing += listingLineText(line) + "\n";
        if (writeExtracted(folder + stem + ".txt", listing, input, written))
            names += (names.empty() ? "" : ", ") + stem + ".txt";
        else
            ok = false;
    }
    return ok;
}

}  // namespace

int runCheck(const std::vector<std::string>& args) {
    const CheckOptions options = parseCheckOptions(args);
    if (!options.error.empty()) {
        printError(options.error);
        std::fputs(kCheckUsage, stderr);
        return kCheckFailed;
    }
    if (options.help) {
        std::fputs(kCheckUsage, stdout);
        return std::fflush(stdout) == 0 ? kCheckGood : kCheckFailed;
    }
    if (options.version) {
        std::printf("tapewren-check %s\n", TAPEWREN_VERSION);
        return std::fflush(stdout) == 0 ? kCheckGood : kCheckFailed;
    }
    if (options.extract && !makeDirectories(options.extractDir)) {
        printError(options.extractDir + ": the folder cannot be created");
        return kCheckFailed;
    }

    std::vector<FileReport> reports;
    std::set<std::string> written;
    bool writeFailed = false;
    for (const std::string& name : options.files) {
        File input(openInput(name));
        FileReport report;
        if (!input) {
            report = unreadable(name, FileKind::Image, "unable to open file!");
        } else {
            std::uint8_t start[kWaveSignatureSize];
            const std::size_t got = std::fread(start, 1, sizeof start, input.get());
            if (isWaveSignature(start, got)) {
                PrefixedReader reader{start, got, 0, fileSource(input.get())};
                ByteSource source = prefixedSource(reader);
                report = checkRecording(name, source);
            } else {
                report = checkImage(name, start, got, input.get());
            }
        }
        if (report.unreadable) printError(printableName(name) + ": " + report.problem);
        std::string extracted;
        if (!report.unreadable && options.extract)
            writeFailed |= !extractPrograms(report, options.extractDir, input.get(), written, extracted);
        if (!options.json) {
            std::string text = textReport(report, options.list);
            if (!extracted.empty())
                text += printableName(name) + ": extracted to " + printableName(options.extractDir) + ": " + extracted +
                        "\n";
            std::fputs(text.c_str(), stdout);
            std::fflush(stdout);
        }
        reports.push_back(std::move(report));
    }
    if (options.json) std::fputs(jsonReport(reports, options.list).c_str(), stdout);
    const int code = checkExitCode(reports);
    if (std::fflush(stdout) != 0) return kCheckFailed;
    return writeFailed ? kCheckFailed : code;
}
