#include "level2/listing_text.h"

#include <cctype>
#include <map>

#include "level2/listing.h"
#include "level2/program.h"

Level2ListingText readLevel2ListingText(const std::string& text, char name, std::uint16_t loadAt) {
    Level2ListingText out;
    std::map<unsigned, std::vector<std::uint8_t>> lines;
    std::size_t at = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    for (std::size_t number = 1; at <= text.size(); ++number) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto fail = [&](const std::string& why) {
            out.error = "line " + std::to_string(number) + ": " + why;
            out.bytes.clear();
            return out;
        };
        std::size_t i = 0;
        while (i < line.size() && line[i] == ' ') ++i;
        if (i == line.size()) {
            if (end == text.size()) break;
            continue;  // a blank line
        }
        unsigned value = 0;
        const std::size_t digits = i;
        for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
            if (value <= kLevel2MostLine) value = value * 10 + static_cast<unsigned>(line[i] - '0');
        if (i == digits) return fail("no line number");
        if (value > kLevel2MostLine)
            return fail("line number " + line.substr(digits, i - digits) + " is not from 0 to 65529");
        if (i == line.size()) {
            lines.erase(value);  // a number alone deletes its line
            continue;
        }
        if (line[i] == ' ') ++i;  // the one blank after the number
        for (std::size_t k = i; k < line.size(); ++k)
            if (static_cast<unsigned char>(line[k]) >= 0x80 || line[k] < 0x20)
                return fail("a character Level II cannot hold (write it as \\xHH), at column " + std::to_string(k + 1));
        std::vector<std::uint8_t> stored = tokenizeLine(line.substr(i));
        for (const std::uint8_t b : stored)
            if (b == 0) return fail("\\x00 ends a line: Level II cannot hold it in one");
        lines[value] = std::move(stored);
    }
    if (lines.empty()) {
        out.error = "no program line";
        return out;
    }
    std::vector<Level2Line> linked;
    for (auto& [number, stored] : lines) linked.push_back({static_cast<std::uint16_t>(number), std::move(stored)});
    out.bytes = level2BasicBytes(name, linked, loadAt);
    if (loadAt + out.bytes.size() > 0x10000) {
        out.error = "the program takes " + std::to_string(out.bytes.size()) + " bytes and does not fit below 10000";
        out.bytes.clear();
    }
    return out;
}
