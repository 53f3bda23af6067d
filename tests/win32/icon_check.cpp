// icon_check EXE: the program carries icon 101 with a 32 x 32 and a
// 16 x 16 image in 16 colours.
#include <windows.h>

#include <cstdio>

namespace {

// One entry of a group icon resource, as stored.
struct GroupEntry {
    unsigned width, height, colours, bitCount;
};

GroupEntry entryAt(const BYTE* p) {
    // width, height, colour count, reserved, planes (2), bit count (2), size (4), id (2)
    return {p[0] ? p[0] : 256u, p[1] ? p[1] : 256u, p[2], static_cast<unsigned>(p[6] | (p[7] << 8))};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    int passed = 0, failed = 0;
    auto check = [&](bool ok, const char* what) {
        ok ? ++passed : ++failed;
        if (!ok) std::printf("FAILED: %s\n", what);
    };
    HMODULE module = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HRSRC found = module ? FindResourceA(module, MAKEINTRESOURCEA(101), MAKEINTRESOURCEA(14)) : nullptr;
    check(found != nullptr, "group icon 101 present");
    bool has32 = false, has16 = false;
    if (found) {
        const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
        const unsigned count = dir[4] | (dir[5] << 8);
        for (unsigned i = 0; i < count; ++i) {
            const GroupEntry e = entryAt(dir + 6 + 14 * i);
            const bool sixteen = e.colours == 16 || e.bitCount == 4;
            has32 |= e.width == 32 && e.height == 32 && sixteen;
            has16 |= e.width == 16 && e.height == 16 && sixteen;
        }
    }
    check(has32, "32 x 32 image in 16 colours");
    check(has16, "16 x 16 image in 16 colours");
    std::printf("icon_check: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
