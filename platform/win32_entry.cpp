// The GUI entry: the command tail is handed over and the returned code
// becomes the process exit code. The tail is taken from the whole command
// line: the start-up code's own lpCmdLine drops the leading bytes of a first
// name that are 0x80 or more (it compares them as signed), which loses the
// first letters of "Кассета.wav" in UTF-8 or of a Shift-JIS name.
#include <windows.h>

#include "app/command_line.h"
#include "app/run_driver.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunDriver(commandTailOf(GetCommandLineA())); }
