// read_box wait SECONDS OUTFILE: waits for a message box and writes its
//   caption, its icon ("error" or "none") and its text, one after another.
// read_box dismiss: presses the OK button of the message box.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

HWND findBox() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            char name[64];
            if (IsWindowVisible(hwnd) && GetClassNameA(hwnd, name, sizeof name) && std::strcmp(name, "#32770") == 0) {
                *reinterpret_cast<HWND*>(param) = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The window's text through the wide API, as UTF-8: what the user sees,
// whatever the code page of the program that made the window.
std::string textOf(HWND hwnd) {
    const LRESULT length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::wstring wide(static_cast<std::size_t>(length) + 1, L'\0');
    SendMessageW(hwnd, WM_GETTEXT, wide.size(), reinterpret_cast<LPARAM>(wide.data()));
    wide.resize(std::wcslen(wide.c_str()));
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), bytes, nullptr, nullptr);
    return text;
}

constexpr int kIconSize = 32;

// 32-bit pixels of a 32 x 32 bitmap.
std::string pixelsOf(HDC dc, HBITMAP bitmap) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kIconSize;
    info.bmiHeader.biHeight = kIconSize;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::string pixels(4 * kIconSize * kIconSize, '\0');
    GetDIBits(dc, bitmap, 0, kIconSize, pixels.data(), &info, DIB_RGB_COLORS);
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0;
    return pixels;
}

// Whether the box's icon control shows the system's error icon. Icon
// handles of another process cannot be read, so the control is read off the
// screen and compared with the error icon drawn here on the same background.
bool showsErrorIcon(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP shown = CreateCompatibleBitmap(screen, kIconSize, kIconSize);
    HBITMAP drawn = CreateCompatibleBitmap(screen, kIconSize, kIconSize);
    HGDIOBJ old = SelectObject(dc, shown);
    BitBlt(dc, 0, 0, kIconSize, kIconSize, screen, r.left, r.top, SRCCOPY);
    const COLORREF background = GetPixel(dc, 0, 0);
    SelectObject(dc, drawn);
    HBRUSH brush = CreateSolidBrush(background);
    RECT all = {0, 0, kIconSize, kIconSize};
    FillRect(dc, &all, brush);
    DrawIconEx(dc, 0, 0, LoadIconA(nullptr, IDI_ERROR), kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
    SelectObject(dc, old);
    const bool same = pixelsOf(dc, shown) == pixelsOf(dc, drawn);
    DeleteObject(brush);
    DeleteObject(shown);
    DeleteObject(drawn);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return same;
}

// The box's icon: the static control that shows one, if any.
std::string iconOf(HWND box) {
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[64];
        if (!GetClassNameA(child, name, sizeof name) || _stricmp(name, "Static") != 0) continue;
        if ((GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) continue;
        if (!IsWindowVisible(child) || !SendMessageA(child, STM_GETICON, 0, 0)) continue;
        return showsErrorIcon(child) ? "error" : "other";
    }
    return "none";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "wait") == 0) {
        const DWORD deadline = GetTickCount() + 1000u * static_cast<DWORD>(std::atoi(argv[2]));
        HWND box = nullptr;
        while (!(box = findBox()) && GetTickCount() < deadline) Sleep(20);
        if (!box) return 1;
        Sleep(100);  // let the box finish laying itself out
        const std::string text = textOf(GetDlgItem(box, 0xFFFF));
        std::FILE* out = std::fopen(argv[3], "wb");
        if (!out) return 1;
        std::fprintf(out, "%s\n%s\n%s\n", textOf(box).c_str(), iconOf(box).c_str(), text.c_str());
        std::fclose(out);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "dismiss") == 0) {
        HWND box = findBox();
        if (!box) return 1;
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return 0;
    }
    std::fprintf(stderr, "usage: read_box wait SECONDS OUTFILE | read_box dismiss\n");
    return 2;
}
