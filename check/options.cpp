/*
 * Holds the help texts and turns the argument list into a CheckOptions in one pass from left to
 * right. Flags set fields as they are met, and checks that need the whole line, such as how many
 * files were named, wait until the end. A usage error is not thrown or printed but left in words
 * in `error`, so the caller must look there before it uses the rest.
 */
#include "check/options.h"

const char kCheckBrief[] =
    "Usage: tapewren-check [options] FILE...\n"
    "Checks each TRS-80 program on a recording or CAS image, and gives back what\n"
    "it can. 'tapewren-check --help' lists the options.\n";

const char kCheckUsage[] =
    "Usage: tapewren-check [--list] [--extract DIR] [--json] [--exact] [--takes]\n"
    "                      [--html FILE] [--picture] FILE...\n"
    "\n"
    "Finds and checks every TRS-80 program on a tape, Level I (250 baud), Level\n"
    "II and Model III (500 and 1500 baud): a recording (Level I decoded exactly\n"
    "as tapewren decodes it) or a CAS image; - reads standard input.\n"
    "\n"
    "  --list          print the listing of each BASIC program\n"
    "  --extract DIR   write each program as its own CAS image, DIR/NAME-N.cas\n"
    "                  (NAME-N-bad.cas when it has a problem), at its speed;\n"
    "                  each listing as DIR/NAME-N.txt (Level I BASIC), .bas\n"
    "                  (Level II BASIC) or .asm (EDTASM source), and each\n"
    "                  SYSTEM program as DIR/NAME-N.cmd too\n"
    "  --json          print the report as one JSON document\n"
    "  --exact         report only what the exact decoding reads, as tapewren\n"
    "                  and an emulator loading its image would; without it,\n"
    "                  every program a recording leaves bad or missing is\n"
    "                  decoded again by other methods (each channel alone as\n"
    "                  well), and one recovered names the method that gave it\n"
    "                  (--recover is taken too, and changes nothing)\n"
    "  --html FILE     write the report as one page any browser opens too: the\n"
    "                  side's level, zoomed down to the samples, cells and\n"
    "                  bytes around each break; the programs; their listings\n"
    "  --picture       for each program that stays bad, write NAME-N.svg: the\n"
    "                  signal where it breaks (into the --extract folder, else\n"
    "                  beside the recording)\n"
    "  --takes         the files are takes of one side: one report of it, each\n"
    "                  program from the takes that read it good, one bad in\n"
    "                  every take merged byte by byte from them\n"
    "  --help          print this text\n"
    "  --version       print the version\n"
    "\n"
    "Exit status: 0 when every file holds programs and all of them are good;\n"
    "1 when a program has a problem or a file holds none; 2 for a usage error\n"
    "or a file that cannot be read.\n";

namespace {

// An option that takes a value: the name alone, or NAME=VALUE.
bool valued(const std::string& a, const std::string& name) {
    // The sign is compared together with the name, so "--html=a" matches "--html" but "--htmlx"
    // does not. The size test admits "--html=" with nothing after it, which the parser then turns
    // down as an empty value.
    return a == name || (a.size() > name.size() && a.compare(0, name.size() + 1, name + "=") == 0);
}

}  // namespace

CheckOptions parseCheckOptions(const std::vector<std::string>& args) {
    CheckOptions o;
    // Set once "--" is met; from then on even "--json" is a file name.
    bool names = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Anything shorter than two characters is a name, so that "-" alone can stand for standard
        // input.
        if (names || a.size() < 2 || a[0] != '-') {
            o.files.push_back(a);
        } else if (a == "--") {
            names = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--list") {
            o.list = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--exact") {
            // Recovery is on by default, and this is the one place that turns it off. "--recover"
            // after it does not turn it on again, as it sets only recoverAsked.
            o.recover = false;
        } else if (a == "--recover") {
            // The default now; still taken, so that scripts keep working.
            o.recoverAsked = true;
        } else if (a == "--picture") {
            o.picture = true;
        } else if (a == "--takes") {
            o.takes = true;
        } else if (const bool html = valued(a, "--html"); html || valued(a, "--extract")) {
            // "--html FILE" or "--html=FILE"; "--extract DIR" likewise.
            const std::string name = html ? "--html" : "--extract";
            // A reference, so both options share the code below and the value lands straight in
            // the right field.
            std::string& value = html ? o.html : o.extractDir;
            // The separate form takes the next argument whatever it looks like: "--html --json"
            // writes to a file named "--json". The ++i keeps the loop from reading the value again
            // as an option or a file. In the joined form the value starts after the name and its
            // sign, so "--html=a.htm" gives "a.htm".
            if (a == name && i + 1 < args.size()) value = args[++i];
            else if (a != name) value = a.substr(name.size() + 1);
            // Parsing stops at the first error, here and at an unknown option, so the later
            // arguments are not read and the first error is the one reported.
            if (value.empty()) {
                o.error = html ? "--html needs a file name" : "--extract needs a folder";
                return o;
            }
            // Only --extract sets the flag; --html is told by its name not being empty. The |=
            // keeps an --extract seen earlier when --html comes after it.
            o.extract |= !html;
        } else {
            o.error = "unknown option " + a;
            return o;
        }
    }
    // Help and version need no files, so they pass without any. The chain sets one error at most:
    // with --takes and no file at all, it is the missing file that is told, not the need for two.
    if (!o.help && !o.version && o.files.empty()) o.error = "no file named";
    else if (o.takes && o.picture) o.error = "--takes and --picture: a picture is of one recording; check a take alone for it";
    else if (o.takes && !o.help && !o.version && o.files.size() < 2) o.error = "--takes needs two recordings of the side or more";
    return o;
}
