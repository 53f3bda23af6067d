/*
 * Turns stored lines into terminal text, and typed text back into stored bytes. level2LineText and
 * tokenizeLine are counterparts: the colon before ELSE and the :REM before ' that one hides, the
 * other puts back, and the escapes one prints, the other reads as single bytes. A change to the
 * hidden bytes or the escapes in one needs its match in the other. edtasmLineText only prints, and
 * shares just the escape helper.
 */
#include "level2/listing.h"

#include <cstdio>

#include "level2/tokens.h"

namespace {

void escaped(std::string& out, std::uint8_t b) {
    // Backslash, x, two hex digits and the closing zero fill the five exactly.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    out += hex;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string level2LineText(const Level2Line& line) {
    std::string out = std::to_string(line.number) + " ";
    const std::vector<std::uint8_t>& t = line.text;
    // Inside quotes a byte from 0x80 up is a character, not a token, so this decides how such a
    // byte prints.
    bool quoted = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const std::uint8_t b = t[i];
        if (quoted || b < kFirstToken) {
            if (b == '"') quoted = !quoted;
            // LIST hides the colon the tokenizer put before ELSE and ':REM before '.
            if (!quoted && b == kColon && i + 1 < t.size() && t[i + 1] == kTokenElse) continue;
            if (!quoted && b == kColon && i + 2 < t.size() && t[i + 1] == kTokenRem && t[i + 2] == kTokenQuote) {
                // Steps over the colon here and over REM by the loop's own ++i, so that 3A 93 FB
                // 48 prints as 'H.
                i += 1;
                continue;
            }
            if (b < 0x20 || b == 0x7F || b >= 0x80 || b == '\\') {
                // Doubled, or a stored backslash followed by x41 would be read back as the one
                // byte 0x41.
                if (b == '\\') out += "\\\\";
                else escaped(out, b);
            } else {
                out += static_cast<char>(b);
            }
            continue;
        }
        const std::string_view w = tokenWord(b);
        if (w.empty()) escaped(out, b);
        else out += w;
    }
    return out;
}

std::string edtasmLineText(const std::string& line) {
    std::string out;
    for (const char c : line) {
        // A plain char may be signed; as an unsigned byte, 0x80 and up compare above 0x7F and are
        // escaped.
        const auto b = static_cast<std::uint8_t>(c);
        if (b == kSourceTab || (b >= 0x20 && b < 0x7F)) out += c;
        else escaped(out, b);
    }
    return out;
}

std::vector<std::uint8_t> tokenizeLine(std::string_view text) {
    std::vector<std::uint8_t> out;
    // What keeps text from being tokenized: `quoted` until the next quote, `rest` to the end of
    // the line, `data` to the next colon outside quotes.
    bool quoted = false, rest = false, data = false;
    for (std::size_t i = 0; i < text.size();) {
        // \xHH and \\ as the bytes the listing printed them for.
        if (text[i] == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == '\\') {
                out.push_back('\\');
                i += 2;
                continue;
            }
            // Escapes are read first in every state and change none of them. One without two hex
            // digits falls through, and its backslash is taken as typed.
            if (text[i + 1] == 'x' && i + 3 < text.size() && hexDigit(text[i + 2]) >= 0 && hexDigit(text[i + 3]) >= 0) {
                out.push_back(static_cast<std::uint8_t>(hexDigit(text[i + 2]) << 4 | hexDigit(text[i + 3])));
                i += 4;
                continue;
            }
        }
        const char c = text[i];
        // Quotes are still tracked in DATA, so the colon in DATA "A:B" is kept as text and does
        // not end the DATA.
        if (rest || quoted || (data && c != ':')) {
            if (c == '"' && !rest) quoted = !quoted;
            out.push_back(static_cast<std::uint8_t>(c));
            ++i;
            continue;
        }
        data = false;
        if (c == '"') {
            quoted = true;
            out.push_back('"');
            ++i;
            continue;
        }
        if (c == '?') {
            out.push_back(kTokenPrint);
            ++i;
            continue;
        }
        std::size_t length = 0;
        const std::uint8_t token = tokenAt(text.substr(i), length);
        if (token == 0) {
            out.push_back(static_cast<std::uint8_t>(c));
            ++i;
            continue;
        }
        i += length;
        // The bytes LIST hides go in before the token itself: 'HI is stored as 3A 93 FB 48 49.
        if (token == kTokenElse) out.push_back(kColon);
        if (token == kTokenQuote) {
            out.push_back(kColon);
            out.push_back(kTokenRem);
        }
        out.push_back(token);
        rest = token == kTokenRem || token == kTokenQuote;
        data = token == kTokenData;
    }
    return out;
}
