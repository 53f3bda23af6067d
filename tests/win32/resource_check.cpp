// resource_check EXE VERSION: the program carries icon 101 with its 32 x 32
// and 16 x 16 images in 16 colours and 48 x 48 and 256 x 256 ones in 32-bit
// colour (the 256 one a PNG), manifest 1 with its settings, and a version
// resource with its fields.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Shared by all the checks below; main turns them into the summary line and the exit code.
int passed = 0, failed = 0;

void check(bool ok, const std::string& what) {
    ok ? ++passed : ++failed;
    if (!ok) std::printf("FAILED: %s\n", what.c_str());
}

// Returns a copy of the resource's bytes, or an empty string when it is not found. The length
// comes from SizeofResource, so zero bytes inside binary data are kept.
std::string resourceBytes(HMODULE module, LPCSTR name, LPCSTR type) {
    HRSRC found = FindResourceA(module, name, type);
    if (!found) return {};
    const auto* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
    return std::string(data, SizeofResource(module, found));
}

void checkIcon(HMODULE module) {
    const std::string dir = resourceBytes(module, MAKEINTRESOURCEA(101), MAKEINTRESOURCEA(14));
    check(dir.size() >= 6, "group icon 101 present");
    // The count is read from bytes 4 and 5, so a shorter group cannot be parsed; the image checks
    // are then not counted at all.
    if (dir.size() < 6) return;
    const auto* p = reinterpret_cast<const BYTE*>(dir.data());
    const unsigned count = p[4] | (p[5] << 8);
    bool has32 = false, has16 = false, has48 = false, has256 = false;
    // Stops at the stored count or at the last whole 14-byte entry, whichever comes first: four
    // entries need 6 + 14 * 4 = 62 bytes.
    for (unsigned i = 0; i < count && 6 + 14 * (i + 1) <= dir.size(); ++i) {
        // width, height, colour count, reserved, planes (2), bit count (2), size (4), id (2)
        const BYTE* e = p + 6 + 14 * i;
        // A side is stored in one byte, which cannot hold 256, so 0 stands for it.
        const unsigned width = e[0] ? e[0] : 256u, height = e[1] ? e[1] : 256u, colours = e[2];
        const unsigned bits = e[6] | (e[7] << 8), id = e[12] | (e[13] << 8);
        const bool sixteen = colours == 16 && bits == 4;
        has32 |= width == 32 && height == 32 && sixteen;
        has16 |= width == 16 && height == 16 && sixteen;
        has48 |= width == 48 && height == 48 && bits == 32;
        if (width == 256 && height == 256 && bits == 32) {
            // The group entry only refers to the image by id; the pixels are a separate resource.
            // If that is missing, the empty string compares unequal to the PNG signature and
            // has256 stays false.
            const std::string image = resourceBytes(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3));
            has256 = image.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0;
        }
    }
    check(has32, "32 x 32 image in 16 colours");
    check(has16, "16 x 16 image in 16 colours");
    check(has48, "48 x 48 image in 32-bit colour");
    check(has256, "256 x 256 image in 32-bit colour, PNG-compressed");
}

void checkManifest(HMODULE module) {
    const std::string manifest = resourceBytes(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    check(!manifest.empty(), "manifest 1 present");
    const char* settings[] = {
        ">UTF-8</activeCodePage>",
        ">true/pm</dpiAware>",
        ">PerMonitorV2</dpiAwareness>",
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
        "requestedExecutionLevel level=\"asInvoker\"",
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
    };
    // A plain text search, not XML parsing: the manifest must spell each setting exactly like
    // this, including attribute order and spacing.
    for (const char* s : settings) check(manifest.find(s) != std::string::npos, std::string("manifest: ") + s);
}

// Looks in one string table only; a field that is absent there, or empty, comes back as an empty
// string. The value found points into info, so it is copied out before returning.
std::string versionField(const std::string& info, const char* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(info.data(), path.c_str(), &value, &length) || length == 0) return {};
    return static_cast<const char*>(value);
}

void checkVersion(const char* exe, const std::string& version) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(exe, &ignored);
    std::string info(size, '\0');
    // The size test comes first, so nothing is read when the program has no version resource.
    check(size > 0 && GetFileVersionInfoA(exe, 0, size, info.data()), "version resource present");
    if (size == 0) return;
    const struct {
        const char* name;
        std::string value;
    } fields[] = {
        {"ProductName", "TAPEWREN"},
        {"FileDescription", "TRS-80 Level I cassette to CAS converter"},
        {"FileVersion", version},
        {"ProductVersion", version},
        {"OriginalFilename", "tapewren.exe"},
        {"InternalName", "tapewren"},
        {"LegalCopyright", "Copyright (c) 2026 The TAPEWREN developers. MIT License."},
    };
    for (const auto& f : fields) {
        const std::string got = versionField(info, f.name);
        // The label quotes the value found, so a failure shows what the program really carries.
        check(got == f.value, std::string("version ") + f.name + ": \"" + got + "\"");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: resource_check EXE VERSION\n");
        return 2;
    }
    // Mapped as data: the resources can be read without running any of the program's code.
    HMODULE module = LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
    check(module != nullptr, "the program loads as data");
    if (module) {
        checkIcon(module);
        checkManifest(module);
    }
    // Works from the path and not from the module, so it runs even if loading failed.
    checkVersion(argv[1], argv[2]);
    std::printf("resource_check: %d passed, %d failed\n", passed, failed);
    // 0 means every check passed and 1 that some failed; 2 is kept for wrong usage.
    return failed == 0 ? 0 : 1;
}
