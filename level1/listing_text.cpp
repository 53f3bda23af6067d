/*
 * Reads a typed or printed listing back into program memory. forEachTypedLine cuts the text into
 * numbered lines and hands each to a callback, whose non-empty answer stops the reading.
 * readListingText supplies that callback: it checks and converts each line into a map keyed by
 * number, and builds the memory only once the whole text has been read without error.
 */
#include "level1/listing_text.h"

#include <cctype>
#include <cstdio>
#include <map>

#include "level1/listing.h"
#include "level1/program.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Whether the listing prints this byte as \xHH: so \xHH reads back as it.
bool printedEscaped(unsigned byte) { return byte < 0x20 || byte == 0x7F || byte >= 0x80; }

}  // namespace

std::string forEachTypedLine(const std::string& text, const std::function<std::string(const TypedLine&)>& take) {
    // rfind from position 0 tests only the very start of the text for the byte-order mark.
    std::size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    for (std::size_t place = 1; at <= text.size(); ++place) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        TypedLine l{place, text.substr(at, end - at), {}, 0, false, 0};
        at = end + 1;
        if (!l.line.empty() && l.line.back() == '\r') l.line.pop_back();
        std::size_t i = 0;
        while (i < l.line.size() && l.line[i] == ' ') ++i;
        if (i == l.line.size()) {
            if (end == text.size()) break;
            continue;  // a blank line
        }
        const std::size_t digits = i;
        // All digits are consumed, but the value stops growing once it is past kMostTyped, so it
        // cannot overflow: 12345678 stays at 1234567, still too high for the range check.
        for (; i < l.line.size() && std::isdigit(static_cast<unsigned char>(l.line[i])); ++i)
            if (l.number <= kMostTyped) l.number = l.number * 10 + static_cast<unsigned>(l.line[i] - '0');
        if (i == digits) return "line " + std::to_string(place) + ": no line number";
        l.digits = l.line.substr(digits, i - digits);
        // Set before the blank is skipped: "10" stands alone, while "10 " is a line with empty
        // text. Further blanks belong to the text.
        l.alone = i == l.line.size();
        if (!l.alone && l.line[i] == ' ') ++i;  // the one blank after the number
        l.textFrom = i;
        const std::string why = take(l);
        if (!why.empty()) return "line " + std::to_string(place) + ": " + why;
    }
    return {};
}

ListingText readListingText(const std::string& text, std::uint32_t loadAt) {
    ListingText out;
    std::map<unsigned, std::string> lines;
    out.error = forEachTypedLine(text, [&](const TypedLine& l) -> std::string {
        if (l.number == 0 || l.number > kMostLineNumber) return "line number " + l.digits + " is not from 1 to 32767";
        const auto value = static_cast<unsigned>(l.number);
        if (l.alone) {
            lines.erase(value);  // a number alone deletes its line
            return {};
        }
        const std::string& line = l.line;
        std::string stored;
        bool raised = false;
        for (std::size_t i = l.textFrom; i < line.size(); ++i) {
            const auto c = static_cast<unsigned char>(line[i]);
            // The bound on i + 3 keeps all four characters inside the line. \x1B gives 1 * 16 + 11
            // = 27 and is taken as one byte; \x41 is not a byte the listing escapes, so it is read
            // as plain characters and its x is raised to X.
            if (c == '\\' && i + 3 < line.size() && line[i + 1] == 'x' && hexDigit(line[i + 2]) >= 0 &&
                hexDigit(line[i + 3]) >= 0) {
                const unsigned byte = static_cast<unsigned>(hexDigit(line[i + 2]) * 16 + hexDigit(line[i + 3]));
                if (printedEscaped(byte)) {
                    // Stored inside a text, this byte would make parseListing split the line
                    // there.
                    if (byte == kLineEnd) return "\\x0D ends a line: Level I cannot hold it in one";
                    stored += static_cast<char>(byte);
                    // Together with the loop's own step this passes the four characters.
                    i += 3;
                    continue;
                }
            }
            if (c < 0x20 || c >= 0x7F)
                return std::string("a character Level I cannot hold") + (c >= 0x80 ? " (not ASCII)" : "") +
                       ", at column " + std::to_string(i + 1);
            if (std::islower(c)) {
                stored += static_cast<char>(std::toupper(c));
                raised = true;
            } else {
                stored += static_cast<char>(c);
            }
        }
        // Counts lines, not letters, and includes lines that a later one replaces or deletes.
        if (raised && out.raised++ == 0) out.firstRaised = l.place;
        lines[value] = stored;
        return {};
    });
    if (!out.error.empty()) return out;
    // The map yields ascending numbers, written low byte first: 266 becomes 0A 01.
    for (const auto& [number, stored] : lines) {
        out.memory.push_back(static_cast<std::uint8_t>(number & 0xFF));
        out.memory.push_back(static_cast<std::uint8_t>(number >> 8));
        out.memory.insert(out.memory.end(), stored.begin(), stored.end());
        out.memory.push_back(kLineEnd);
    }
    if (out.memory.empty()) {
        out.error = "no program line";
    } else if (loadAt + out.memory.size() > kMemoryTop) {
        char where[8];
        std::snprintf(where, sizeof where, "%04X", static_cast<unsigned>(loadAt));
        out.error = "the program takes " + std::to_string(out.memory.size()) + " bytes and does not fit below 8000 " +
                    "when loaded at " + where;
        // An error thus comes with empty memory here too.
        out.memory.clear();
    }
    return out;
}
