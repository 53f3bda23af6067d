/*
 * Holds the two help texts and turns the argument list into a WriteOptions. parseWriteOptions
 * walks the arguments once, setting options as it meets them and gathering the rest as names, then
 * splits the names into inputs and OUT. Values pass through number and address, which leave their
 * target untouched when they refuse a text. Nothing is printed here: the first mistake found goes
 * into the error field and ends the parse, so a caller must look at error before using the other
 * fields.
 */
#include "write/options.h"

#include <cerrno>
#include <cstdlib>

const char kWriteBrief[] =
    "Usage: tapewren-write [options] INPUT... OUT\n"
    "       tapewren-write [options] INPUT\n"
    "Writes TRS-80 programs back onto tape. 'tapewren-write --help' lists the\n"
    "options.\n";

const char kWriteUsage[] =
    "Usage: tapewren-write [options] INPUT... OUT\n"
    "       tapewren-write [options] INPUT\n"
    "\n"
    "Writes TRS-80 programs back onto tape: a recording that a real machine\n"
    "loads through its cassette input, or a CAS image. Each INPUT puts its\n"
    "programs on the side, in the order given, each at its own speed: a CAS\n"
    "image, a recording (its programs as tapewren-check reads them, all\n"
    "good), a BASIC listing (lines of NUMBER TEXT, as tapewren-check --list\n"
    "prints them), a machine-code file NAME.bin, or a /CMD file NAME.cmd (a\n"
    "500-baud SYSTEM tape). OUT is NAME.wav, NAME.flac or NAME.cas; with one\n"
    "INPUT and no OUT, NAME.wav is written beside it.\n"
    "\n"
    "  --rate HZ       samples a second, 8000 to 96000 (44100)\n"
    "  --bits 8|16|24  sample size (16); 24 for FLAC only, 8 for WAV only\n"
    "  --level DB      the pulses' peak, -40 to -6 dB below full scale (-6)\n"
    "  --leader BYTES  zero bytes before each sync byte, 32 to 4096 (255)\n"
    "  --gap S         seconds of silence between programs, 0 to 60 (2)\n"
    "  --start ADDR    where a .bin file loads, in hex (4200 or 0x4200)\n"
    "  --entry ADDR    its entry address, written at 41FE before it (needs\n"
    "                  --start 4200)\n"
    "  --level2        a listing is Level II BASIC: tokenized, at 500 baud\n"
    "  --model3        ... linked where a Model III links it (43E9)\n"
    "  --high-speed    ... and at the Model III's 1500 baud; a .cmd file too\n"
    "  --name NAME     a Level II program's name (BASIC: 1 letter; SYSTEM: 6)\n"
    "  --as-is         a CAS image's bits exactly as they stand, checked or not\n"
    "  --force         replace OUT when it exists\n"
    "  --help          print this text\n"
    "  --version       print the version\n"
    "\n"
    "Exit status: 0 when written; 1 for an input that is no program to write;\n"
    "2 for a usage error or a file that cannot be read or written.\n";

namespace {

// The whole text must be one number from low to high, both included. An empty text is refused
// first, because strtod gives 0 for it with end at the terminator, which --gap would accept. The
// negated range test also refuses NaN, for which both comparisons are false.
bool number(const std::string& text, double low, double high, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !(v >= low && v <= high)) return false;
    out = v;
    return true;
}

// Hex with or without 0x, at most four characters after the prefix, so the value cannot pass FFFF:
// 0x4200 and 4200 both give 16896. The sign test is needed because strtol itself accepts a minus.
bool address(std::string text, long& out) {
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text = text.substr(2);
    if (text.empty() || text.size() > 4) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 16);
    if (*end != '\0' || v < 0) return false;
    out = v;
    return true;
}

}  // namespace

WriteOptions parseWriteOptions(const std::vector<std::string>& args) {
    WriteOptions o;
    std::vector<std::string> names;
    bool onlyNames = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is a name, being too short for an option. The -12 in "--level -12" does not
        // get here, since the branch that takes a value steps past it.
        if (onlyNames || a.size() < 2 || a[0] != '-') {
            names.push_back(a);
            continue;
        }
        if (a == "--") {
            onlyNames = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--as-is") {
            o.asIs = true;
        } else if (a == "--level2") {
            o.level2 = true;
        } else if (a == "--model3") {
            o.level2 = o.model3 = true;
        } else if (a == "--high-speed") {
            // The switches build on one another: --high-speed alone also makes a listing Level II
            // and links it for a Model III.
            o.level2 = o.model3 = o.highSpeed = true;
        } else if (a == "--name") {
            if (i + 1 == args.size() || args[i + 1].empty() || args[i + 1].size() > 6) {
                o.error = "--name needs a name of 1 to 6 characters";
                return o;
            }
            o.name = args[++i];
            for (const char c : o.name)
                if (c < 0x20 || c > 0x7E) {
                    o.error = "--name: a name of printable ASCII";
                    return o;
                }
        } else if (a == "--rate" || a == "--bits" || a == "--level" || a == "--leader" || a == "--gap" ||
                   a == "--start" || a == "--entry") {
            if (i + 1 == args.size()) {
                o.error = a + " needs a value";
                return o;
            }
            const std::string& v = args[++i];
            double n = 0;
            bool ok = true;
            if (a == "--rate") {
                // n stays 0 when number refuses, so both casts are defined; the comparison turns
                // down fractions such as 44100.5.
                ok = number(v, 8000, 96000, n) && n == static_cast<std::uint32_t>(n);
                o.rate = static_cast<std::uint32_t>(n);
            } else if (a == "--bits") {
                ok = v == "8" || v == "16" || v == "24";
                o.bits = v == "8" ? 8 : v == "24" ? 24 : 16;
            } else if (a == "--level") {
                ok = number(v, -40, -6, o.levelDb);
            } else if (a == "--leader") {
                ok = number(v, 32, 4096, n) && n == static_cast<std::uint32_t>(n);
                o.leaderBytes = static_cast<std::uint32_t>(n);
            } else if (a == "--gap") {
                ok = number(v, 0, 60, o.gapSeconds);
            } else {
                ok = address(v, a == "--start" ? o.start : o.entry);
            }
            if (!ok) {
                o.error = "not a value for " + a + ": " + v;
                return o;
            }
        } else {
            o.error = "unknown option " + a;
            return o;
        }
    }
    // Comes before the check for names, so --help needs no file; an option refused in the loop has
    // already returned its error.
    if (o.help || o.version) return o;
    if (names.empty()) {
        o.error = "no file named";
        return o;
    }
    // With a single name out stays empty, which tells the caller to derive it from the input.
    if (names.size() >= 2) {
        o.out = names.back();
        names.pop_back();
    }
    o.inputs = names;
    // Checked after the loop so that --start and --entry may come in either order. A missing
    // --start is -1 and fails the test too.
    if (o.entry >= 0 && o.start != 0x4200) o.error = "--entry needs --start 4200: the entry address is written at 41FE";
    return o;
}
