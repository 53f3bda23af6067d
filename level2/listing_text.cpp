/*
 * Builds the bytes of a BASIC tape from a typed listing. A callback checks and tokenizes the lines
 * that forEachTypedLine hands over and keeps them in a map by line number; level2BasicBytes then
 * links them. On an error the result carries no bytes.
 */
#include "level2/listing_text.h"

#include <cctype>
#include <map>

#include "level1/listing_text.h"
#include "level2/listing.h"
#include "level2/program.h"

Level2ListingText readLevel2ListingText(const std::string& text, char name, std::uint16_t loadAt) {
    Level2ListingText out;
    std::map<unsigned, std::vector<std::uint8_t>> lines;
    out.error = forEachTypedLine(text, [&](const TypedLine& l) -> std::string {
        if (l.number > kLevel2MostLine) return "line number " + l.digits + " is not from 0 to 65529";
        const auto value = static_cast<unsigned>(l.number);
        if (l.alone) {
            lines.erase(value);  // a number alone deletes its line
            return {};
        }
        for (std::size_t k = l.textFrom; k < l.line.size(); ++k)
            if (static_cast<unsigned char>(l.line[k]) >= 0x80 || l.line[k] < 0x20)
                return "a character Level II cannot hold (write it as \\xHH), at column " + std::to_string(k + 1);
        std::vector<std::uint8_t> stored = tokenizeLine(l.line.substr(l.textFrom));
        // Raw control characters were refused above, so a zero can come only from an escape; it
        // would end the line early when read back.
        for (const std::uint8_t b : stored)
            if (b == 0) return "\\x00 ends a line: Level II cannot hold it in one";
        lines[value] = std::move(stored);
        return {};
    });
    if (!out.error.empty()) return out;
    if (lines.empty()) {
        out.error = "no program line";
        return out;
    }
    std::vector<Level2Line> linked;
    // The map yields its keys in ascending order, which gives the rising line numbers that
    // readBasic demands.
    for (auto& [number, stored] : lines) linked.push_back({static_cast<std::uint16_t>(number), std::move(stored)});
    out.bytes = level2BasicBytes(name, linked, loadAt);
    // The sum is wider than 16 bits and does not wrap. Line pointers are stored with 16 bits, so a
    // program reaching past the top is dropped.
    if (loadAt + out.bytes.size() > 0x10000) {
        out.error = "the program takes " + std::to_string(out.bytes.size()) + " bytes and does not fit below 10000";
        out.bytes.clear();
    }
    return out;
}
