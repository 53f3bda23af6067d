/*
 * Appends a string in JSON quotes to the caller's text in one pass. The lead byte at each position
 * decides whether a whole multi-byte sequence is copied or a single byte is escaped.
 */
#include "check/json_text.h"

#include <cstdio>

void jsonString(std::string& out, const std::string& s) {
    out += '"';
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Valid UTF-8 passes as it is; any other byte from 0x80 up, like a
        // control byte, becomes \u00XX.
        std::size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // A sequence cut off by the end of the string fails here, so the loop below does not read
        // past it.
        bool valid = length > 0 && i + length <= s.size();
        for (std::size_t k = 1; valid && k < length; ++k) valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else if (c >= 0x80 && valid) {
            out.append(s, i, length);
            // The loop's own ++i takes the last byte of the sequence.
            i += length - 1;
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        }
    }
    out += '"';
}
