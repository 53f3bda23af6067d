// The GUI entry: the command tail is handed over and the returned code
// becomes the process exit code. The tail is taken from the whole command
// line: the start-up code's own lpCmdLine drops the leading bytes of a first
// name that are 0x80 or more (it compares them as signed), which loses the
// first letters of "Кассета.wav" in UTF-8 or of a Shift-JIS name.
// As the one argument, --help, -h and /? show the About box and --version
// a box with the version; a file of such a name is reached as .\--help.
#include <windows.h>

#include "paths/command_line.h"
#include "app/run_driver.h"
#include "platform/platform.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::string tail = commandTailOf(GetCommandLineA());
    const Arguments args = splitArguments(tail);
    if (args.count == 1 && (args.inFile == "--help" || args.inFile == "-h" || args.inFile == "/?")) return RunDriver("");
    if (args.count == 1 && args.inFile == "--version") {
        showMessage(MessageKind::Plain, "About TAPEWREN", std::string("tapewren ") + TAPEWREN_VERSION);
        return 0;
    }
    return RunDriver(tail);
}
