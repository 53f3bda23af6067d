// The listing of a salvaged program: a line that touches an unread byte is
// marked, the parse takes up again after it, and where the bytes read end
// the listing stops and says so, with no line made of bytes no cell gave.
#include "reading/salvage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level1/listing.h"

namespace {

// Level I BASIC in memory: each line its number, low byte first, its text and 0x0D.
std::vector<std::uint8_t> basic(const std::vector<std::pair<std::uint16_t, std::string>>& lines) {
    std::vector<std::uint8_t> m;
    for (const auto& [number, text] : lines) {
        m.push_back(static_cast<std::uint8_t>(number));
        m.push_back(static_cast<std::uint8_t>(number >> 8));
        m.insert(m.end(), text.begin(), text.end());
        m.push_back(kLineEnd);
    }
    return m;
}

TEST(SalvageListing, MarksWhatIsUnreadAndStopsWhereTheBytesEnd) {
    const std::vector<std::uint8_t> memory = basic({{10, "PRINT 1"}, {20, "PRINT 2"}, {30, "PRINT 3"}, {40, "PRINT 4"}});
    Program p;
    p.type = ProgramType::Basic;
    p.start = 0x4200;
    p.end = static_cast<std::uint16_t>(0x4200 + memory.size());
    Salvage s;
    s.memory = memory;
    s.memory.push_back(0);  // the checksum
    // A byte of line 20 unread, and from the middle of line 30 to the end.
    const std::size_t line20 = 10, line30 = 20;
    s.memory[line20 + 4] = 0;
    s.unread = {{line20 + 4, line20 + 5}, {line30 + 5, s.memory.size()}};
    for (std::size_t k = line30 + 5; k < s.memory.size(); ++k) s.memory[k] = 0;  // no cell gave them
    const std::vector<std::string> want = {"10 PRINT 1", std::string("20 ") + kUnreadMark + "PR\\x00NT 2",
                                           std::string("30 ") + kUnreadMark + "PRI",
                                           std::string(kListingStops) + "bytes 25-39 unread"};
    EXPECT_EQ(salvageListing(p, s), want);
    // Read to its end but for one byte: no line of the listing says it stops.
    s.unread = {{line20 + 4, line20 + 5}};
    s.memory = memory;
    s.memory.push_back(0);
    EXPECT_EQ(salvageListing(p, s).size(), 4u);
}

}  // namespace
