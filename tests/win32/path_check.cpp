// splitPath with the Windows code page 932 (Shift-JIS) as the lead-byte test.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "paths/command_line.h"
#include "tests/paths/dbcs_cases.h"

namespace {

// Names the code page explicitly, so the result does not hang on the system's own setting.
bool codePage932LeadByte(unsigned char b) { return IsDBCSLeadByteEx(932, b) != 0; }

}  // namespace

int main() {
    int passed = 0;
    int failed = 0;
    auto check = [&](bool ok, const char* what) {
        ok ? ++passed : ++failed;
        if (!ok) std::printf("FAILED: %s\n", what);
    };
    // An int counter: an unsigned char would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        if (codePage932LeadByte(byte) != shiftJisLeadByte(byte)) {
            std::printf("FAILED: lead byte table differs at 0x%02x\n", b);
            ++failed;
        }
    }
    // Must come before the path cases, while `failed` counts only table differences. It adds one
    // failure of its own: two differing bytes give three.
    check(failed == 0, "lead byte table matches code page 932");
    for (const DbcsCase& c : kDbcsCases) {
        const PathParts p = splitPath(c.path, codePage932LeadByte);
        check(p.directory == c.directory && p.baseName == c.baseName && p.extension == c.extension, c.path);
    }
    std::printf("path_check: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
