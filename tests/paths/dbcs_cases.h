// Paths in the Shift-JIS code page (932), whose trail bytes include the
// backslash 0x5C and the dot 0x2E; shared by the Linux and Windows tests.
#pragma once

struct DbcsCase {
    const char* path;
    const char* directory;
    const char* baseName;
    const char* extension;
};

// Lead bytes of Shift-JIS: 0x81-0x9F and 0xE0-0xFC.
inline bool shiftJisLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

inline const DbcsCase kDbcsCases[] = {
    // 0x95 0x5C is one character: its trail byte is no separator.
    {"C:\\\x95\\dir\\tape\x81.", "\\\x95\\dir\\", "tape\x81.", ""},
    {"\x95\\tape.wav", "", "\x95\\tape", ".wav"},
    {"tapes\\\x83\\x.\x95\\", "tapes\\", "\x83\\x", ".\x95\\"},
    // A lead byte at the very end has no trail byte and stands alone.
    {"a.b\x95", "", "a", ".b\x95"},
};
